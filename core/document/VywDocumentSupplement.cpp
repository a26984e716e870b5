/*
 * Stores and restores what the model records have no room for, as a magic, a version and three
 * counted sections: meshes, file textures, planes. Writer and reader use the archive that carried
 * the models, so an entry names its object by a reference into that archive, and both must run
 * after the models. Shapes and symbols are gathered by walking the models, while the meshes come
 * from a list the archive keeps. Sections carry no tags, so write and read order must match field
 * by field.
 */
#include "core/document/VywDocumentSupplement.h"

#include <cstring>
#include <unordered_set>

#include "core/model/PlaneSymbol.h"
#include "core/model/VyaVisitor.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymShadingShape.h"
#include "core/model/VymTexture.h"
#include "mesh/VymArchive.h"
#include "platform/mfc/CException.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

namespace {

constexpr char kMagic[4] = {'O', 'R', 'V', 'X'};
// The reader takes this version only, so a changed layout needs a new number.
constexpr uint32_t kVersion = 1;

// The smallest entries, for the checks of the counts against the bytes left:
// a back reference (2 bytes) and two one-byte shared-array records; two
// references and an empty string; a reference, a plane (16 doubles), two
// doubles, a count and a byte.
constexpr size_t kMinMeshEntry = 2 + 2;
constexpr size_t kMinTextureEntry = 2 + 2 + 8;
// That is 2 + 128 + 16 + 8 + 1 = 155 bytes, so 1000 bytes left can hold at most 6 entries. A bound
// larger than the real smallest entry would refuse valid files.
constexpr size_t kMinPlaneEntry = 2 + 16 * 8 + 2 * 8 + 8 + 1;

// Every object of kind T in the models, each once. A model read from a file
// may hold an assembly that holds itself (Open refuses it, but Save writes it
// as it stands), so the walk goes into each object's children only at its
// first visit.
template <class T>
class CollectOnceVisitor : public VyaVisitor
{
public:
    bool Visit(boost::intrusive_ptr<VymObject> object) override
    {
        // A body reached through two instances is entered once, so its shapes are listed and
        // counted once.
        if (!object || !m_seen.insert(object.get()).second)
            return false;
        if (object->IsKindOf(T::GetThisClass()))
            m_elements.push_back(static_cast<T*>(object.get()));
        return true;
    }
    void PostVisit(boost::intrusive_ptr<VymObject>) override {}

    std::vector<boost::intrusive_ptr<T>> m_elements;

private:
    std::unordered_set<const VymObject*> m_seen;
};

template <class T>
std::vector<boost::intrusive_ptr<T>> Collect(const std::vector<VymModel*>& models)
{
    CollectOnceVisitor<T> visitor;
    for (VymModel* model : models)
        if (model)
            model->Traverse(visitor);
    return visitor.m_elements;
}

void WriteTextures(VymArchive& archive, const std::vector<boost::intrusive_ptr<VymShadingShape>>& shapes)
{
    archive << static_cast<ULONGLONG>(shapes.size());
    for (const auto& shape : shapes)
    {
        const auto texture = boost::static_pointer_cast<VymFileTexture>(shape->GetTexture());
        archive.WriteObject(shape.get());
        archive.WriteObject(texture.get());
        // The path is written per shape, even when two shapes share a texture and the second
        // reference is only a back reference.
        archive << texture->GetTextureFilePath();
    }
}

void WritePlanes(VymArchive& archive, const std::vector<boost::intrusive_ptr<PlaneSymbol>>& symbols)
{
    archive << static_cast<ULONGLONG>(symbols.size());
    for (const auto& symbol : symbols)
    {
        const VyuLimitPlane& plane = symbol->GetPlane();
        archive.WriteObject(symbol.get());
        archive << static_cast<const ON_Plane&>(plane) << plane.Width() << plane.Height();
        archive << static_cast<ULONGLONG>(symbol->GetGridLineCount());
        const boost::optional<uint16_t> segment = symbol->GetSegmentId();
        // The byte tells the reader whether an id follows: with a 2-byte reference an entry takes
        // 155 bytes without a segment and 157 with one.
        archive << BYTE(segment ? 1 : 0);
        if (segment)
            archive << static_cast<WORD>(*segment);
    }
}

// A uint64 count, checked against the bytes left with the smallest entry,
// then that many entries.
template <class ReadEntry>
void ReadEntries(VymArchive& archive, size_t minEntry, ReadEntry&& readEntry)
{
    ULONGLONG count = 0;
    archive >> count;
    CheckCountFits(archive, count, minEntry);
    for (ULONGLONG i = 0; i < count; ++i)
        readEntry();
}

[[noreturn]] void ThrowMissing(VymArchive& archive)
{
    AfxThrowArchiveException(CArchiveException::genericException, archive.m_strFileName);
}

void ReadMesh(VymArchive& archive)
{
    VyaMeshPrimitive* mesh = LoadReference<VyaMeshPrimitive>(archive);
    // Checked before reading on, because the coordinates are read through the mesh itself.
    if (!mesh)
        ThrowMissing(archive);
    mesh->SerializeTextureCoordinates(archive);
}

void ReadTexture(VymArchive& archive)
{
    const boost::intrusive_ptr<VymShadingShape> shape(LoadReference<VymShadingShape>(archive));
    // A texture first read here belongs to no shape yet; this pointer holds it until SetTexture,
    // and lets go if an exception comes first.
    const boost::intrusive_ptr<VymFileTexture> texture(LoadReference<VymFileTexture>(archive));
    std::wstring path;
    archive >> path;
    if (!shape || !texture)
        ThrowMissing(archive);
    texture->SetTextureFilePath(path);
    shape->SetTexture(texture);
}

void ReadPlane(VymArchive& archive)
{
    const boost::intrusive_ptr<PlaneSymbol> symbol(LoadReference<PlaneSymbol>(archive));
    ON_Plane on;
    double width = 0.0;
    double height = 0.0;
    ULONGLONG lines = 0;
    BYTE present = 0;
    // The whole entry is read into locals first, so a file that ends midway throws before the
    // symbol is changed.
    archive >> on >> width >> height >> lines >> present;
    boost::optional<uint16_t> segment;
    if (present != 0)
    {
        WORD id = 0;
        archive >> id;
        segment = id;
    }
    if (!symbol)
        ThrowMissing(archive);
    VyuLimitPlane plane(on);
    plane.SetWidth(width);
    plane.SetHeight(height);
    symbol->SetPlane(plane);
    symbol->SetGridLineCount(lines);
    symbol->SetSegmentId(segment);
}

} // namespace

std::vector<std::wstring> WriteDocumentSupplement(VymArchive& archive, const std::vector<VymModel*>& models)
{
    std::vector<boost::intrusive_ptr<VymShadingShape>> textured;
    size_t memoryTextures = 0;
    for (const auto& shape : Collect<VymShadingShape>(models))
    {
        const boost::intrusive_ptr<VymTexture> texture = shape->GetTexture();
        if (!texture)
            continue;
        if (texture->IsKindOf(RUNTIME_CLASS(VymFileTexture)))
            textured.push_back(shape);
        else
            ++memoryTextures;
    }
    const auto symbols = Collect<PlaneSymbol>(models);
    const std::vector<const VyaMeshPrimitive*>& meshes = archive.GetMeshesWithTextureCoordinates();

    std::vector<std::wstring> notKept;
    if (memoryTextures != 0)
        notKept.push_back(std::wstring(kMemoryTexturesNotKeptText) + L"（" + std::to_wstring(memoryTextures) + L" 個）");
    // Nothing is written in this case, yet the texts still go back: three in-memory textures and
    // nothing else give no supplement and one text with the count 3.
    if (meshes.empty() && textured.empty() && symbols.empty())
        return notKept;

    archive.Write(kMagic, sizeof kMagic);
    archive << kVersion;
    archive << static_cast<ULONGLONG>(meshes.size());
    for (const VyaMeshPrimitive* mesh : meshes)
    {
        archive.WriteObject(mesh);
        const_cast<VyaMeshPrimitive*>(mesh)->SerializeTextureCoordinates(archive);
    }
    WriteTextures(archive, textured);
    WritePlanes(archive, symbols);
    return notKept;
}

void ReadDocumentSupplement(VymArchive& archive)
{
    char magic[sizeof kMagic] = {};
    // Read returns a short count at the end of the file, where >> would throw, so a document that
    // ends after its models is accepted.
    if (archive.Read(magic, sizeof magic) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return;
    uint32_t version = 0;
    if (archive.Read(&version, sizeof version) != sizeof version || version != kVersion)
        return;
    // From here on the supplement counts as present: a section that breaks off or names a missing
    // object throws and fails the load.
    ReadEntries(archive, kMinMeshEntry, [&] { ReadMesh(archive); });
    ReadEntries(archive, kMinTextureEntry, [&] { ReadTexture(archive); });
    ReadEntries(archive, kMinPlaneEntry, [&] { ReadPlane(archive); });
}

} // namespace Vy
