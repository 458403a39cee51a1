#pragma once
// Runs are numbered in the order they begin, whatever the clock says: each begins its journal file with
// its number (an ActionRun), one above the highest of the journal files beside it. Setups take turns
// under the setup lock, so a later run's number is higher than that of every run it finds dead.

#include <cstdint>
#include <string>
#include <vector>

// The highest number a journal file holds; 0 when none (a journal of an earlier installer).
uint32_t RunNumber(const std::string& file);
// The number of a run that begins the journal file at file: one above those of every journal file of
// the products in its state folder.
uint32_t NextRunNumber(const std::string& file);
// The journals (their paths without a run's suffix), the dead run that began last first: numbered
// runs by their numbers; after them the journals of earlier installers, the one written last first.
std::vector<std::string> NewestRunFirst(std::vector<std::string> journals, const std::vector<std::string>& suffixes);
