#include "ui/VoxelDialog.h"

#include <stdexcept>

namespace VyUI {

VoxelDialog::VoxelDialog() = default;

VoxelDialog::~VoxelDialog() = default;

void VoxelDialog::SetOffset(unsigned short)
{
    throw std::logic_error("VyUI::VoxelDialog::SetOffset is not built yet");
}

bool VoxelDialog::ExportPreset(const wchar_t*)
{
    throw std::logic_error("VyUI::VoxelDialog::ExportPreset is not built yet");
}

bool VoxelDialog::ImportPreset(const wchar_t*)
{
    throw std::logic_error("VyUI::VoxelDialog::ImportPreset is not built yet");
}

} // namespace VyUI
