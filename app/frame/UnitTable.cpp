/*
 * Holds the length units offered on import and turns the user's choice into a scale, looking the
 * unit up by name in one shared table.
 */
#include "app/frame/UnitTable.h"

#include "app/frame/OptionDialogs.h"
#include "core/base/RegistryUtil.h"
#include "platform/win32/MessageBox.h"

const std::vector<UnitTableRow>& GetUnitTable()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<UnitTableRow> table = {
        {L"microns", 1.0e-6}, {L"millimeters", 0.001}, {L"centimeters", 0.01}, {L"meters", 1.0},
        {L"kilometers", 1000.0}, {L"microinches", 2.54e-8}, {L"mils", 2.54e-5}, {L"inches", 0.0254},
        {L"feet", 0.3048}, {L"yards", 0.9144}, {L"miles", 1609.344},
    };
    return table;
}

std::vector<std::wstring> GetUnitNames()
{
    std::vector<std::wstring> names;
    for (const UnitTableRow& row : GetUnitTable())
        names.emplace_back(row.name);
    return names;
}

double GetMetersPerUnit(const std::wstring& unit)
{
    for (const UnitTableRow& row : GetUnitTable())
        if (unit == row.name)
            return row.metersPerUnit;
    // AskImportUnitScale would make 1,000,000 mm per unit of this fallback.
    return 1000.0;
}

std::optional<double> AskImportUnitScale(const wchar_t* section)
{
    std::wstring unit = L"millimeters";
    Vy::RegistryUtil::Load(section, L"OldUnit", unit);
    UnitDialog dialog;
    dialog.m_strUnit = unit;
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    Vy::RegistryUtil::Save(section, L"OldUnit", dialog.m_strUnit);
    // Metres become millimetres: "inches" gives 0.0254 * 1000 = 25.4.
    return GetMetersPerUnit(dialog.m_strUnit) * 1000.0;
}
