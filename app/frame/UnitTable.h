#pragma once
// The unit table of the import commands: eleven length units in a fixed
// order (the order of the unit lists) with their metres per unit.

#include <optional>
#include <string>
#include <vector>

struct UnitTableRow
{
    const wchar_t* name;
    double metersPerUnit;
};

// "microns", "millimeters", "centimeters", "meters", "kilometers",
// "microinches", "mils", "inches", "feet", "yards", "miles".
const std::vector<UnitTableRow>& GetUnitTable();
// The names in table order.
std::vector<std::wstring> GetUnitNames();

// Metres per unit of the row whose name equals `unit` exactly (case
// matters); 1000.0 when no row does.
double GetMetersPerUnit(const std::wstring& unit);

// Millimetres per unit of a file about to be imported: asks the unit in the
// unit dialog with the one remembered under `section` ("OldUnit") preset and
// remembers the unit chosen. Nothing when the user cancels, and then nothing
// is remembered: the import is not to go on.
std::optional<double> AskImportUnitScale(const wchar_t* section);
