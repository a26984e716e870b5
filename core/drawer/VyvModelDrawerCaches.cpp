// The model drawer's display caches, texture binding and screening.
#include "core/drawer/VyvModelDrawerCaches.h"
#include "core/model/MaterialGloss.h"

#include "core/model/VymBody.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymShadingShape.h"
#include "core/model/VymTexture.h"
#include "core/render/VyvTextureManager.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Material.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vy {

// ---- Base cache -----------------------------------------------------------------

void VyvModelDrawer::DisplayCache::SetData(const VymShape* shape)
{
    // The counters and the body's id are a snapshot of the shape as the cache was made, and
    // IsValid compares the live values with it. A shape without a body leaves the body fields as
    // they were.
    m_nShapeChangedCount = static_cast<std::uint64_t>(shape->GetChangedCount());
    if (const VymBody* body = shape->GetBodyBelongTo())
    {
        m_BodyUuid = body->GetUUID();
        m_nBodyChangedCount = static_cast<std::uint64_t>(body->GetChangedCount());
    }
}

bool VyvModelDrawer::DisplayCache::IsValid(const VymShape* shape) const
{
    // An edit of the shape itself makes the cache stale at once, whatever the body test below
    // would say.
    if (static_cast<std::uint64_t>(shape->GetChangedCount()) != m_nShapeChangedCount)
        return false;
    if (!m_bCheckBody)
        return true;
    const VymBody* body = shape->GetBodyBelongTo();
    if (!body)
        return true;
    // Counters of two bodies can be equal by chance, so the id is compared too: a shape moved to
    // another body must not pass for unchanged.
    return std::memcmp(&body->GetUUID(), &m_BodyUuid, sizeof(GUID)) == 0 &&
           static_cast<std::uint64_t>(body->GetChangedCount()) == m_nBodyChangedCount;
}

// The cache map asks through this overload. Here the drawer plays no part; caches that depend on
// its settings, such as the point-set cache, override it.
bool VyvModelDrawer::DisplayCache::IsValid(const VymShape* shape, const VyvModelDrawer*) const
{
    return IsValid(shape);
}

void VyvModelDrawer::DisplayCache::OnDestory(VyvRenderingContext*) {}

VyvModelDrawer::DisplayCache* VyvModelDrawer::DisplayCacheCreator::Create(const VymShape* shape)
{
    auto cache = std::make_unique<DisplayCache>();
    cache->SetData(shape);
    // Ownership passes to the caller as a raw pointer; LinkDisplayCache puts it into a smart
    // pointer straight away.
    return cache.release();
}

// ---- Blocks, normals and screened indexes -------------------------------------------

VyvModelDrawer::NormalScreeningDisplayCache::NormalScreeningDisplayCache(const VyvModelDrawer& drawer)
    : m_dNormalLength(drawer.m_pStatus->m_bShowNormalVectors
                          ? drawer.ScreenSizeToWorld(drawer.m_pStatus->m_dPointSetNormalSize)
                          : 0.0)
{
}

void VyvModelDrawer::NormalScreeningDisplayCache::MakeBlocks(std::size_t elements, std::size_t bytesPerElement)
{
    // n is the number of splits, so there are n + 1 blocks, each within the limit. For example,
    // 40,000,000 triangles of 72 bytes are 2.88e9 bytes, which gives n = 2, ends at 13,333,333 and
    // 26,666,666, and three blocks of about 9.6e8 bytes.
    const std::size_t n = elements * bytesPerElement / ModelDrawerCaches::kMaxBlockBytes;
    m_BlockEnds.clear();
    for (std::size_t i = 0; i < n; ++i)
        m_BlockEnds.push_back(static_cast<int>(elements * (i + 1) / (n + 1)));
    // There is one holder even when there are no elements, so the holder count is always one more
    // than the number of stored ends.
    m_BlockVbos.assign(n + 1, VyvVboHolder());
}

VyvRenderingContext::ElementRange VyvModelDrawer::NormalScreeningDisplayCache::BlockRange(std::size_t i,
                                                                                          unsigned total) const
{
    if (m_BlockEnds.empty())
        return boost::none;
    // Each block starts where the one before ended. With ends 13 and 26 and a total of 40 the
    // ranges are 0 to 13, 13 to 26 and 26 to 40.
    const unsigned first = i == 0 ? 0u : static_cast<unsigned>(m_BlockEnds[i - 1]);
    return std::make_pair(first, BlockEnd(i, total));
}

unsigned VyvModelDrawer::NormalScreeningDisplayCache::BlockEnd(std::size_t i, unsigned total) const
{
    // The last block has no stored end, so the caller's total closes it; it must be the element
    // count the blocks were made for.
    return i < m_BlockEnds.size() ? static_cast<unsigned>(m_BlockEnds[i]) : total;
}

void VyvModelDrawer::NormalScreeningDisplayCache::RefreshNormalLength(const VyvModelDrawer& drawer)
{
    const double wanted = drawer.m_pStatus->m_bShowNormalVectors
                              ? drawer.ScreenSizeToWorld(drawer.m_pStatus->m_dPointSetNormalSize)
                              : 0.0;
    // Changes below a thousandth are ignored, so that tiny changes of scale do not rebuild the
    // lines. From a length of 2.0, a wanted 2.001 differs by 0.0005 and is kept, while 2.01
    // differs by 0.005 and is not. The zero test comes first because it guards the division.
    if (m_dNormalLength != 0.0 && std::fabs(wanted / m_dNormalLength - 1.0) < 0.001)
        return;
    if (m_dNormalLength == 0.0 && wanted == 0.0)
        return;
    // With no holders left, the next NeedNormalLines finds the wrong size, makes empty holders and
    // asks for the lines to be built at the new length.
    m_NormalVbos.clear();
    m_dNormalLength = wanted;
}

bool VyvModelDrawer::NormalScreeningDisplayCache::NeedNormalLines(std::size_t blocks)
{
    if (m_NormalVbos.size() != blocks)
        m_NormalVbos.assign(blocks, VyvVboHolder());
    return std::any_of(m_NormalVbos.begin(), m_NormalVbos.end(),
                       [](const VyvVboHolder& holder) { return !holder.HoldsBuffer(); });
}

void VyvModelDrawer::NormalScreeningDisplayCache::FillEmptyBlocks(const std::function<void(std::size_t)>& fill)
{
    // Once all blocks are filled this returns before any GL state is read or changed, which is the
    // usual case on later draws.
    if (std::all_of(m_BlockVbos.begin(), m_BlockVbos.end(),
                    [](const VyvVboHolder& holder) { return holder.HoldsBuffer(); }))
        return;
    GLboolean color[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depth = GL_TRUE;
    GLint program = 0;
    glGetBooleanv(GL_COLOR_WRITEMASK, color);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    // A pick operation's shader program is made for the primitive of the
    // current target (points or lines when corners or edges are picked): the
    // triangles of a fill must not go through it, nor count as hits.
    if (program != 0)
        glUseProgram(0);
    // The state is put back by a destructor, so it is restored even if a fill throws. The struct
    // keeps only a pointer to the colour mask, which is declared earlier and so outlives it.
    struct Restore {
        const GLboolean* color;
        GLboolean depth;
        GLint program;
        ~Restore()
        {
            glColorMask(color[0], color[1], color[2], color[3]);
            glDepthMask(depth);
            if (program != 0)
                glUseProgram(static_cast<GLuint>(program));
        }
    } restore{color, depth, program};
    // A fill that leaves its holder without a buffer is not remembered as done; the block is tried
    // again at the next call.
    for (std::size_t i = 0; i < m_BlockVbos.size(); ++i)
        if (!m_BlockVbos[i].HoldsBuffer())
            fill(i);
}

void VyvModelDrawer::NormalScreeningDisplayCache::RefreshScreenedIndexes(const VyvModelDrawer& drawer, int kind,
                                                                         unsigned total)
{
    const std::uint64_t stamp = drawer.m_pStatus->m_nScreeningChangedCount;
    if (m_nScreeningStamp == stamp)
        return;
    m_ScreenedIndexes.clear();
    m_ScreenedIndexVbos.clear();
    m_nScreeningStamp = stamp;
    // An answer of all elements or more screens nothing (more would only
    // repeat elements, as many times as the answer says).
    const unsigned count = drawer.m_pScreeningOperator->GetScreeningCount(kind, false, total);
    // When nothing is to be screened out the list stays empty, which DrawScreened takes as the
    // sign to leave the drawing to its caller.
    if (count < total)
        drawer.m_pScreeningOperator->GetScreenedIndexes(false, total, count, m_ScreenedIndexes);
}

void VyvModelDrawer::ScreeningOperator::GetScreenedIndexes(bool perTriangle, unsigned total, unsigned count,
                                                           std::vector<unsigned>& indexes) const
{
    indexes.reserve(indexes.size() + (perTriangle ? 3 * std::size_t(count) : std::size_t(count)));
    // The picks are spread evenly over all elements. For a total of 10 and a count of 4 the step
    // is 2.5, and the indexes are 0, 2, 5 and 7.
    const double step = static_cast<double>(total) / count;
    // The small start offset keeps rounding in the sums from dropping a whole number to the
    // element before it, or from leaving the last sum just under total and adding one pick too
    // many.
    for (double x = 1e-8; x < total; x += step)
    {
        const unsigned i = static_cast<unsigned>(std::floor(x));
        if (perTriangle)
        {
            // Triangle i owns the corners 3i to 3i + 2, so triangle 5 adds 15, 16 and 17. The
            // indexes are appended; the caller clears the list beforehand if it wants a fresh one.
            indexes.push_back(3 * i);
            indexes.push_back(3 * i + 1);
            indexes.push_back(3 * i + 2);
        }
        else
        {
            indexes.push_back(i);
        }
    }
}

// Returns false only before anything has been drawn, so the caller can then draw the shape whole
// without drawing parts of it twice.
bool VyvModelDrawer::DrawScreened(NormalScreeningDisplayCache& cache, int kind, unsigned total)
{
    if (!m_pStatus->m_bScreening || !m_pScreeningOperator)
        return false;
    cache.RefreshScreenedIndexes(*this, kind, total);
    if (cache.m_ScreenedIndexes.empty())
        return false;
    // Kind 1 is drawn as points and kind 0 as triangles; other kinds have no screened drawing.
    if (kind != 0 && kind != 1)
        return false;
    // Screened drawing passes no geometry and so draws only from block
    // buffers already filled. A shape not drawn yet is drawn whole once,
    // which fills them, instead of staying invisible while screening is on.
    for (const VyvVboHolder& block : cache.m_BlockVbos)
        if (!block.HoldsBuffer())
            return false;
    // Each block gets its own index buffer holder. Holders from earlier draws are kept, since
    // RefreshScreenedIndexes clears them when the list is renewed.
    cache.m_ScreenedIndexVbos.resize(cache.m_BlockVbos.size());
    if (kind == 1)
    {
        static const std::vector<ON_3fPoint> noPoints;
        for (std::size_t i = 0; i < cache.m_BlockVbos.size(); ++i)
        {
            // Every block is given the same full index list, and its range tells which elements
            // are its own.
            m_pRC->DrawPointSet(noPoints, boost::none, boost::none, cache.m_ScreenedIndexes, cache.m_BlockVbos[i],
                                cache.m_ScreenedIndexVbos[i], cache.BlockRange(i, total));
        }
        return true;
    }
    // Screened triangles are drawn with back faces culled. Whether culling was on and which face
    // it culled are separate GL states, so both are noted here and each is put back below if it
    // was changed.
    const bool cullWasOn = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    GLint mode = GL_BACK;
    glGetIntegerv(GL_CULL_FACE_MODE, &mode);
    glEnable(GL_CULL_FACE);
    if (mode != GL_BACK)
        glCullFace(GL_BACK);
    for (std::size_t i = 0; i < cache.m_BlockVbos.size(); ++i)
    {
        m_pRC->DrawMesh(nullptr, cache.m_ScreenedIndexes, cache.m_BlockVbos[i], cache.m_ScreenedIndexVbos[i],
                        cache.BlockRange(i, total));
    }
    if (!cullWasOn)
        glDisable(GL_CULL_FACE);
    if (mode != GL_BACK)
        glCullFace(static_cast<GLenum>(mode));
    return true;
}

// ---- Concrete caches ---------------------------------------------------------------

namespace ModelDrawerCaches {

std::size_t MeshCornerBytes(const VyaMeshPrimitive* primitive)
{
    // A position takes 12 bytes, and the other attributes count only when both their values and
    // their indexes exist. With all of them a corner takes 12 + 12 + 4 + 8 = 36 bytes and a
    // triangle 108.
    std::size_t bytes = 12;
    if (!primitive)
        return bytes;
    if (primitive->GetNormalArray() && primitive->GetNormalIndexArray())
        bytes += 12;
    if (primitive->GetColorArray() && primitive->GetColorIndexArray())
        bytes += 4;
    if (primitive->GetTextureUVArray() && primitive->GetTextureUVIndexArray())
        bytes += 8;
    return bytes;
}

MeshDisplayCache::MeshDisplayCache(const VyvModelDrawer& drawer, const VyaMeshPrimitive* primitive,
                                   unsigned primitiveCount)
    : NormalScreeningDisplayCache(drawer), m_nPrimitiveChangedCount(primitiveCount)
{
    const auto triangles = primitive ? primitive->GetVertexIndexArray() : nullptr;
    const std::size_t t = triangles ? triangles->size() : 0;
    // The element is a whole triangle, so a block boundary never cuts through one. A missing
    // primitive counts as no triangles and gives a single empty block.
    MakeBlocks(t, 3 * MeshCornerBytes(primitive));
    // Must follow MakeBlocks, which sets the number of blocks; there is one edge index holder for
    // each.
    m_EdgeIndexVbos.assign(m_BlockVbos.size(), VyvVboHolder());
}

namespace {

std::size_t TriangleCount(const VyaMeshPrimitive* mesh)
{
    const auto triangles = mesh ? mesh->GetVertexIndexArray() : nullptr;
    return triangles ? triangles->size() : 0;
}

} // namespace

bool MeshDisplayCache::IsValid(const VymShape* shape, const VyvModelDrawer*) const
{
    if (!shape->IsKindOf(RUNTIME_CLASS(VymMesh)))
        return DisplayCache::IsValid(shape);
    const auto* mesh = static_cast<const VymMesh*>(shape);
    // For a mesh only the primitive counter decides. Changes that move the shape's or the body's
    // counter alone keep the buffers.
    return mesh->GetPrimitiveChangedCount() == m_nPrimitiveChangedCount;
}

bool MeshDisplayCache::IsOfFaceMesh(const VyaMeshPrimitive* faceMesh) const
{
    // The triangle count catches a mesh that was changed in place, where the address alone would
    // still match.
    return m_pFaceMesh.get() == faceMesh && TriangleCount(faceMesh) == m_nFaceTriangleCount;
}

VyvModelDrawer::DisplayCache* MeshDisplayCacheCreator::Create(const VymShape* shape)
{
    std::unique_ptr<MeshDisplayCache> cache;
    if (shape->IsKindOf(RUNTIME_CLASS(VymMesh))) {
        const auto* mesh = static_cast<const VymMesh*>(shape);
        cache = std::make_unique<MeshDisplayCache>(drawer, primitive, mesh->GetPrimitiveChangedCount());
    } else {
        // The 0 is never compared, because IsValid reads the primitive counter only for mesh
        // shapes and uses the base snapshot for a face.
        cache = std::make_unique<MeshDisplayCache>(drawer, primitive, 0u);
        // Takes a reference to the mesh, which keeps it alive as long as the cache.
        cache->m_pFaceMesh = primitive;
        cache->m_nFaceTriangleCount = TriangleCount(primitive);
    }
    cache->SetData(shape);
    return cache.release();
}

PointSetDisplayCache::PointSetDisplayCache(const VyvModelDrawer& drawer, std::size_t points)
    : NormalScreeningDisplayCache(drawer), m_nSegmentColorStamp(drawer.GetStatus()->m_nSegmentColorChangedCount)
{
    // A single block holds up to 38,347,922 points of 28 bytes; one more reaches the limit and
    // gives two blocks.
    MakeBlocks(points, kPointBytes);
}

bool PointSetDisplayCache::IsValid(const VymShape* shape, const VyvModelDrawer* drawer) const
{
    // A change of segment colours need not touch the point set's own counter, so the drawer's
    // colour counter is checked as well. The drawer must not be null here.
    return DisplayCache::IsValid(shape, drawer) &&
           drawer->GetStatus()->m_nSegmentColorChangedCount == m_nSegmentColorStamp;
}

VyvModelDrawer::DisplayCache* PointSetDisplayCacheCreator::Create(const VymShape* shape)
{
    // The cast is unchecked: this creator may be used only for point sets.
    const auto* pointSet = static_cast<const VymPointSet*>(shape);
    auto cache = std::make_unique<PointSetDisplayCache>(drawer, pointSet->GetPoints().size());
    cache->SetData(shape);
    return cache.release();
}

VyvModelDrawer::DisplayCache* SurfaceDisplayCacheCreator::Create(const VymShape* shape)
{
    auto cache = std::make_unique<SurfaceDisplayCache>();
    cache->SetData(shape);
    return cache.release();
}

} // namespace ModelDrawerCaches

// ---- The drawer's cache map -------------------------------------------------------------

VyvModelDrawer::DisplayCache* VyvModelDrawer::LinkDisplayCache(const VymShape* shape, DisplayCacheCreator* creator)
{
    DisplayCacheCreator plain;
    std::unique_ptr<DisplayCache> made((creator ? creator : &plain)->Create(shape));
    std::shared_ptr<DisplayCache> cache(std::move(made));
    // A cache already linked to the shape is replaced, so pointers to it obtained earlier must not
    // be used afterwards.
    m_DisplayCaches[shape] = cache;
    return cache.get();
}

VyvModelDrawer::DisplayCache* VyvModelDrawer::FindLinkedDisplayCache(const VymShape* shape)
{
    if (m_DisplayCaches.empty())
        return nullptr;
    auto entry = m_DisplayCaches.find(shape);
    if (entry == m_DisplayCaches.end())
        return nullptr;
    if (IsValidDisplayCache(shape, *entry->second))
        return entry->second.get();
    // A stale cache is dropped on lookup, so a null answer means that the caller should link a new
    // one.
    DestroyDisplayCache(entry);
    return nullptr;
}

// The const lookup hides a stale cache in the same way but leaves it in the map for the other
// overload to destroy.
const VyvModelDrawer::DisplayCache* VyvModelDrawer::FindLinkedDisplayCache(const VymShape* shape) const
{
    auto entry = m_DisplayCaches.find(shape);
    if (entry == m_DisplayCaches.end() || !IsValidDisplayCache(shape, *entry->second))
        return nullptr;
    return entry->second.get();
}

VyvModelDrawer::DisplayCache* VyvModelDrawer::FindOrLinkPlainDisplayCache(const VymShape* shape)
{
    if (DisplayCache* cache = FindLinkedDisplayCache(shape))
        return cache;
    // Without a creator LinkDisplayCache makes a base cache, which holds the change snapshot and
    // no buffers of its own.
    return LinkDisplayCache(shape, nullptr);
}

bool VyvModelDrawer::IsValidDisplayCache(const VymShape* shape, const DisplayCache& cache) const
{
    return cache.IsValid(shape, this);
}

void VyvModelDrawer::DestroyDisplayCache(DisplayCacheMap::iterator entry)
{
    // This reference keeps the cache alive past the erase, so that OnDestory runs on a live object
    // that the map no longer lists.
    std::shared_ptr<DisplayCache> cache = entry->second;
    m_DisplayCaches.erase(entry);
    cache->OnDestory(m_pRC);
}

void VyvModelDrawer::DestroyUnusedDisplayCaches()
{
    for (const VymModelObject* object : m_DeletedObjects)
    {
        // The pointer serves only as a key and is not followed, so the object itself may already
        // be gone.
        auto entry = m_DisplayCaches.find(object);
        if (entry != m_DisplayCaches.end())
            DestroyDisplayCache(entry);
    }
    // Clearing matters because a new object may get the same address, and its cache would
    // otherwise be destroyed at the next call.
    m_DeletedObjects.clear();
}

void VyvModelDrawer::DestroyAllDisplayCaches()
{
    // Takes the first entry afresh each time, since erasing makes the iterator to it invalid.
    while (!m_DisplayCaches.empty())
        DestroyDisplayCache(m_DisplayCaches.begin());
}

void VyvModelDrawer::DestroyUnusedTextures()
{
    m_pTextureManager->DestroyUnusedTextures(m_pRC);
}

void VyvModelDrawer::DestroyAllTextures()
{
    m_pTextureManager->DestroyAllTextures(m_pRC);
}

// ---- Textures and materials -----------------------------------------------------------

bool VyvModelDrawer::OnBindTexture(VymShadingShape* shape)
{
    bool bound = false;
    if (m_pStatus->m_bEnabledTexture)
    {
        const boost::intrusive_ptr<VymTexture> texture = shape->GetTexture();
        // With automatic loading a missing texture may be created now; otherwise only one the
        // manager already has is used.
        const auto result = m_pStatus->m_bAutoLoadTexture ? m_pTextureManager->CreateTexture(texture.get(), m_pRC)
                                                          : m_pTextureManager->FindTexture(texture.get(), m_pRC);
        if (result.second == VyvTextureManager::TEXTURE_CREATED || result.second == VyvTextureManager::TEXTURE_EXISTED)
        {
            m_pRC->EnableTexture2D();
            m_pRC->BindTexture2D(result.first);
            m_pRC->SetTexParameter2D(GL_TEXTURE_WRAP_S, GL_REPEAT);
            m_pRC->SetTexParameter2D(GL_TEXTURE_WRAP_T, GL_REPEAT);
            m_pRC->SetTexParameter2D(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // GL treats a texture without its mipmap levels as incomplete under a mipmap filter,
            // so that filter is chosen only when mipmaps are enabled.
            m_pRC->SetTexParameter2D(GL_TEXTURE_MIN_FILTER,
                                     m_pRC->IsEnabledMipmap() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
            m_pRC->EnableAlphaTest();
            bound = true;
        }
    }
    // Reached when textures are off and when none could be had. Unbinding keeps the texture of the
    // shape drawn before from showing on this one.
    if (!bound)
    {
        m_pRC->DisableTexture2D();
        m_pRC->BindTexture2D(0);
    }

    const boost::intrusive_ptr<VymMaterial> material = shape->GetMaterial();
    if (!material)
    {
        // The returned flag concerns the texture alone, so a textured shape without a material
        // still reports true.
        m_pRC->SetupDefaultMaterial();
        return bound;
    }
    const std::shared_ptr<const ON_Material> front = material->GetPrimitive(0);
    const std::shared_ptr<const ON_Material> back = material->GetPrimitive(1);
    const auto setup = [&](const ON_Material* m, GLenum face) {
        if (!m)
            return;
        if (!bound)
        {
            m_pRC->SetupMaterial(m, face);
            return;
        }
        // The texture's colours are not tinted by the diffuse colour.
        const double shininess = GlossOfShine(m->Shine()) * 128.0;
        // GL takes shininess from 0 to 128, hence the scaling: a gloss of 0.5 becomes 64. White
        // stands in for the diffuse colour, while the other colours come from the material.
        m_pRC->SetupMaterial(shininess, m->Transparency(), m->m_ambient, ON_Color(255, 255, 255, 255), m->m_emission,
                             m->m_specular, face);
    };
    // The sides are set apart only when both exist and really differ; the pointer test spares
    // comparing a material with itself. Otherwise the front material serves both faces.
    if (back && front && back.get() != front.get() && back->Compare(*front) != 0)
    {
        setup(front.get(), GL_FRONT);
        setup(back.get(), GL_BACK);
    }
    else
    {
        setup(front.get(), GL_FRONT_AND_BACK);
    }
    return bound;
}

void VyvModelDrawer::OnBeginShader(boost::intrusive_ptr<VymShadingShape>, bool) {}

void VyvModelDrawer::OnEndShader(boost::intrusive_ptr<VymShadingShape>, bool) {}

} // namespace Vy
