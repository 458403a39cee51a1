#pragma once
// A run that dies between journaling a registry value and saving it leaves the undo to guess whether the
// change was made, and the value alone cannot tell once another product has written the same since. So
// each save of journaled changes carries its run's stamp in the same write of the registry file: a token
// that the journal notes with the changes too. A noted change was made exactly when the run's stamp
// holds its token; an undo marks each note so before its own saves change the stamp. The stamp goes
// when the run's journal holds no more notes.

#include "installer/model/RegistryStore.h"

#include <optional>
#include <string>

// A key of its own, outside every key a product makes or takes away.
constexpr const char* kRunStampsKey = "orvantel-runs";

// The run of a journal file: its product's folder and its name, whatever the path that reaches it.
std::string RunStampName(const std::string& journalFile);
// A token no earlier save of any run holds.
std::string NewStampToken();
std::optional<std::string> RunStamp(const RegistryStore& machine, const std::string& run);
// Takes the run's stamp away; written past any recorder, for it is no change of the run's own.
void ForgetRunStamp(const std::string& registryFile, const std::string& run);
