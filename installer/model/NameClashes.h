#pragma once
// Launchers, services and components belong to one product: unlike the names every product shares
// (counted in SOFTWARE\orvantel\common), two products of the same launcher, unit or component would take
// each other's away. A product whose script names one that another installed product holds is refused.

#include "installer/model/InstallModel.h"

#include <optional>
#include <string>

struct NameClash {
    std::string name;     // the launcher's or unit's file, or the component's name
    std::string product;  // the installed product that holds it
};

// The first launcher, service or component of the product's script that another installed product's
// journal (in the same state folder) holds.
std::optional<NameClash> FindNameClash(const iInstallStruct::Product& product);
