#pragma once
// Who holds the links' line of "mimeapps.list": the runs that took it, in the order they took it, each
// with the line it found there. Kept in the links' record beside its count, so that the undo of any run
// (a rollback, a dead run's finish, an uninstall) changes the line only while that run's write is the
// latest one left, and then gives back what the list held before it: the user's choice made in between
// stays, and so does a later product's handler. Records written without the list are read as before.

#include "installer/model/RegistryStore.h"

#include <optional>
#include <string>
#include <vector>

constexpr const char* kLinkRunsValue = "runs";

struct LinkRun {
    std::string product;
    std::string found;  // the line's handler when the run took it; empty: there was none
};

// The links' record key.
std::string LinkRecord();
// The runs the record lists; none: a record without the list (or no record).
std::optional<std::vector<LinkRun>> ReadLinkRuns(RegistryStore& machine);
// The runs a value of the list names.
std::vector<LinkRun> ParseLinkRuns(const std::string& text);
// How many of the runs are the product's.
size_t RunsOf(const std::vector<LinkRun>& runs, const std::string& product);
// Writes the list; an empty list takes the value away.
bool WriteLinkRuns(RegistryStore& machine, const std::vector<LinkRun>& runs);
// Takes the product's runs off the list: its last one (a rollback) or all of them (an uninstall). A run
// that found the line ours through the one taken off finds what that one found. Answers the handler
// the line goes back to when a taken run was the latest to take it; none: the line is another's.
std::optional<std::string> DropLinkRuns(std::vector<LinkRun>& runs, const std::string& product, bool all);
// Puts back on runs (the list as it is) the runs one write took off it (before -> after), in their
// places among the runs that others' changes since left on it; false (runs as they were) when the
// write did more than take runs off.
bool PutBackTakenRuns(std::vector<LinkRun>& runs, const std::vector<LinkRun>& before, const std::vector<LinkRun>& after);
// Takes back a run's write of the list, which others changed since (origin: the list before the run first
// wrote it; left: as the write left it, made or not). The write of an undo (ofAnUndo)
// that was killed after it took runs off: they go back in their places, so that the undo is done again.
// The write of an install: its run goes, runs that took the links since stay. False when the list cannot
// be written.
bool UndoLinkRunsWrite(RegistryStore& machine, const std::string& product, const std::optional<std::string>& origin,
                       const std::optional<std::string>& left, bool made, bool ofAnUndo);
// The runs of from become runs of to (a product that replaces another); false when the list cannot be written.
bool PassLinkRuns(RegistryStore& machine, const std::string& from, const std::string& to);
