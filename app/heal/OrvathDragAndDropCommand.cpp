#include "app/heal/OrvathDragAndDropCommand.h"

#include "app/heal/PolygonHealer.h"

#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/framework/StringUtil.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"

#include <cctype>
#include <cstdio>

namespace {

// Lower-cases the ASCII letters only, as the single-byte C lower-casing does
// on the letters A-Z.
std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

PolygonHealCommand::ShapeList ShapesInNewModel(const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes)
{
    const boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    PolygonHealCommand::ShapeList shapes;
    for (const auto& mesh : meshes) {
        boost::intrusive_ptr<Vy::VymMesh> shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(mesh);
        shapes.push_back(shape);
    }
    return shapes;
}

} // namespace

OrvathDragAndDropCommand::OrvathDragAndDropCommand(const std::wstring& path)
    : PolygonHealCommand(nullptr), m_strFilePath(path)
{
}

OrvathDragAndDropCommand::~OrvathDragAndDropCommand()
{
    m_pWriterThread.reset();   // joins the writer
}

void OrvathDragAndDropCommand::WaitForWriter()
{
    m_pWriterThread.reset();
}

void OrvathDragAndDropCommand::OnUpdateCommand(CCmdUI* /*item*/) {}

void OrvathDragAndDropCommand::OnCommand()
{
    std::wstring stem, extension;
    Vy::SplitFileExtension(m_strFilePath, stem, extension, false);
    if (LowerAscii(extension) != L".stl") {
        AfxMessageBox(L"STLファイルをドラッグ＆ドロップしてください", MB_OK);
        return;
    }
    PolygonHealCommand::OnCommand();
}

PolygonHealCommand::ShapeList OrvathDragAndDropCommand::CollectInput()
{
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    // The job heals whatever solids were read. The text reader also reports
    // failure for a blank line after the last solid, which many writers leave,
    // so its result alone does not make a file unreadable; an empty list does.
    try {
        Vy::VyxStlImporter::ImportSTL(m_strFilePath.c_str(), meshes);
    } catch (...) {
        meshes.clear();
    }
    if (meshes.empty()) {
        AfxMessageBox(L"STLファイル読み込みに失敗しました", MB_OK);
        return {};
    }
    return ShapesInNewModel(meshes);
}

PolygonHealCommand::ShapeList OrvathDragAndDropCommand::StoreResult(const MeshList& healed, Vy::VyvView*& /*view*/)
{
    m_pWriterThread = std::shared_ptr<std::thread>(new std::thread(&WriteHealedStl, WriterRecord{this, healed}),
                                                   JoinAndDeleteThread);
    return ShapesInNewModel(healed);
}

std::wstring OrvathDragAndDropCommand::HealerTypeSuffix(int healerType)
{
    switch (healerType) {
    case HealerType::PolygonHealerBinary: return L"_rough";
    case HealerType::PolygonHealerDistance: return L"_smooth";
    default: return L"";
    }
}

std::wstring OrvathDragAndDropCommand::FormatHealSizeText(const std::array<int32_t, 3>& counts)
{
    wchar_t text[64];
    if (counts[0] == counts[1] && counts[1] == counts[2])
        std::swprintf(text, std::size(text), L"_%d", counts[0]);
    else
        std::swprintf(text, std::size(text), L"_%dx%dx%d", counts[0], counts[1], counts[2]);
    return text;
}

std::wstring OrvathDragAndDropCommand::HealedFilePath(const std::wstring& path, int healerType,
                                                      const std::array<int32_t, 3>& counts)
{
    std::wstring stem, extension;
    Vy::SplitFileExtension(path, stem, extension, false);
    return stem + L"_heal" + HealerTypeSuffix(healerType) + FormatHealSizeText(counts) + extension;
}

void OrvathDragAndDropCommand::WriteHealedStl(WriterRecord record)
{
    OrvathDragAndDropCommand& command = *record.command;
    bool written = false;
    try {
        const std::wstring output =
            HealedFilePath(command.m_strFilePath, command.GetHealerType(), command.GetVoxelCounts());
        const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> meshes(record.meshes.begin(),
                                                                                    record.meshes.end());
        written = Vy::VyxStlExporter::ExportSTL_binary(output.c_str(), meshes);
    } catch (...) {
        written = false;   // an exception must not leave the thread
    }
    command.m_bResultWritten = written;
    if (!written)
        AfxMessageBox(L"STLファイル保存に失敗しました", MB_OK);
}
