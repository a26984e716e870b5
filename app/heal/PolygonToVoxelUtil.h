// PolygonToVoxelUtil: turns the meshes of a view's model into one voxel
// raster image. It is the common road of the polygon-to-voxel command (a
// dialog asks for resolution, margins, type and range), the inner/outer mesh
// command (batch: a PolygonToVoxelBatchParam, no dialog) and the divided
// voxel command, which voxelises in blocks and writes a text voxel file
// (PolygonToSubVoxelAsFile; the file format is in PieceVoxelFile.h).
//
// Voxel types (the dialog's radio order) and what Voxelize makes of them:
//   0 Distance        8-bit allocated; the method leaves a float image
//   1 DistanceOffset  8-bit allocated; the method leaves a float image
//   2 Binary          8-bit shell
//   3 FilledZ         8-bit solid
//   4 Normal          ON_3fVector normals
//   5 SignedDistance  float signed distances
// Another type: std::runtime_error "invalid voxel type".
//
// Failures are told once: with a batch parameter as its message (a later text
// replaces an earlier one), without one in a message box; a stopped run tells
// nothing. A failed or stopped batch run leaves the target model untouched.
// A range of zero extent, or a volume that does not fit in memory, is refused
// before anything is allocated.
//
// A result placed in the other main view is shown there with the voxel
// display set-up (UpdateVoxelDisplay, app/voxel), its distance-offset
// threshold, and the camera of the command's view.
//
// User-interface thread only; Voxelize runs the voxeliser on the calling
// thread under a progress dialog with a Stop button (all views locked).
#pragma once

#include "app/frame/MeshCommandUtil.h"
#include "app/heal/PolygonToVoxelStrategy.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "ui/ProgressStatusBase.h"

#include <boost/intrusive_ptr.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vy {
class VymModel;
class VymRasterImage3D;
class VyaMeshPrimitive;
class VymMesh;
} // namespace Vy

class CTarnwickApp;
class CTarnwickView;
class Tarnwick_3DViewBase;
class Tarnwick_BREPView;

// The parameters of a conversion without dialog.
struct PolygonToVoxelBatchParam
{
    int64_t m_nVoxelCountX = 100;   // voxels along x inside the range (read as a 32-bit int)
    int64_t m_nVoxelCountY = 100;
    int64_t m_nVoxelCountZ = 100;
    int32_t m_nVoxelType = 0;       // 0..5, see above
    std::wstring m_message;         // receives the text of a failure
};

// User messages of the conversion.
namespace PolygonToVoxelText {
inline constexpr const wchar_t* kOpenMesh = L"ポリゴンが閉じていないため、一部の機能が使用出来ません";
inline constexpr const wchar_t* kNoMesh = MeshCommandText::kNoMesh;
inline constexpr const wchar_t* kSelfIntersection =
    L"ポリゴンが自己干渉しているため正しく処理できない可能性があります\n続行しますか？";
inline constexpr const wchar_t* kUnexpectedError = L"予期せぬエラーが発生しました";
inline constexpr const wchar_t* kEmptyRange = L"ボクセル化する範囲の幅が0です";
inline constexpr const wchar_t* kTooLarge = L"ボクセル数が多すぎるためメモリを確保できません";
inline constexpr const wchar_t* kProgressTitle = L"ボクセル化実行中";
} // namespace PolygonToVoxelText

// The progress record of one voxelisation: the mesh (one reference held), the
// caller's image pointer (the strategy may replace the image through it), the
// strategy (not owned) and the method.
class ConvertToVoxelProgressStatus : public VyUI::ProgressStatusBase
{
public:
    ConvertToVoxelProgressStatus(boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh,
                                 boost::intrusive_ptr<Vy::VymRasterImage3D>* image, PolygonToVoxelStrategy* strategy,
                                 int32_t method);
    ~ConvertToVoxelProgressStatus() override;

    boost::intrusive_ptr<Vy::VyaMeshPrimitive> m_mesh;
    boost::intrusive_ptr<Vy::VymRasterImage3D>* m_pImage;
    PolygonToVoxelStrategy* m_pStrategy;
    int32_t m_nMethod;
};

// The work of one voxelisation (argument: a ConvertToVoxelProgressStatus):
// runs the strategy; succeeded unless a stop was requested; a std::exception
// becomes the status text, anything else "予期せぬエラーが発生しました".
// Always marks the record finished; nothing escapes. Returns 0.
UINT RunConvertToVoxelWork(void* status);

// Installs a new, empty ON_3fVector volume in the image (announced).
void AllocateVectorVolume(Vy::VymRasterImage3D& image);

class PolygonToVoxelUtil
{
public:
    // Called with every block image of a divided conversion.
    class OnVoxelCreatedFunc
    {
    public:
        virtual void operator()(boost::intrusive_ptr<Vy::VymRasterImage3D> block) = 0;
        virtual ~OnVoxelCreatedFunc() = default;
    };

    // The interactive (null batch) or batch conversion of the command view's
    // meshes. A null model means the model of the other main view. True when
    // a raster image was placed in the target model.
    bool PolygonToVoxel(Tarnwick_3DViewBase* view, PolygonToVoxelBatchParam* batch,
                        boost::intrusive_ptr<Vy::VymModel> model, CTarnwickApp* app, CTarnwickView* view1,
                        Tarnwick_BREPView* view2);

    // PolygonToVoxel from a collected mesh on (open: whether it has free
    // edges). With a null model the other main view's model is the target
    // (view 2 for view 1, else view 1, when FindResultView accepts it),
    // where the result is shown (see above). In a view, colliding
    // triangles of a solid conversion are shown before the question.
    bool PolygonToVoxelMesh(Tarnwick_3DViewBase* view, PolygonToVoxelBatchParam* batch,
                            boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, bool open,
                            boost::intrusive_ptr<Vy::VymModel> model, CTarnwickView* view1,
                            Tarnwick_BREPView* view2);

    // The divided conversion into the text voxel file basePath + ".txt";
    // true when it was written.
    bool PolygonToSubVoxelAsFile(Tarnwick_3DViewBase* view, PolygonToVoxelBatchParam* batch,
                                 boost::intrusive_ptr<Vy::VymModel> model, CTarnwickApp* app, CTarnwickView* view1,
                                 Tarnwick_BREPView* view2, double voxelSize, const std::wstring& basePath);

    // PolygonToSubVoxelAsFile from a collected mesh on, into `model` (which
    // must not be null).
    bool PolygonToSubVoxelMeshAsFile(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<Vy::VymModel> model,
                                     boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, double voxelSize,
                                     const std::wstring& basePath);

    // The view model's meshes, collected editable with the settings'
    // tessellation tolerances (a B-rep body's tessellation becomes a plain
    // mesh shape of the body), each as the view shows it (moved by its
    // instance's placement, see ShownPlacements: the volume goes where no
    // placement applies), merged into one (the only mesh itself when there
    // is one and it is shown unplaced); null when there is none, or when the batch parameter's
    // type is not 0 and a mesh is open. `open` tells whether any has free
    // edges; they are shown in the view. A user's stop of the tessellation
    // raises Vy::VymTessellationAbortException. Without a batch (the user
    // is asked next) the B-rep bodies stay as they are until the caller
    // confirms with MakeCollectedMeshesEditable.
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> CollectMergedMeshForVoxel(Tarnwick_3DViewBase* view,
                                                                          PolygonToVoxelBatchParam* batch,
                                                                          CTarnwickApp* app, bool& open);

    // The user confirmed: the meshes of the last CollectMergedMeshForVoxel
    // become editable; `mesh`, when it was the only mesh itself, becomes that
    // mesh's new primitive.
    void MakeCollectedMeshesEditable(boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh);

    // The merging and reporting part of CollectMergedMeshForVoxel over meshes
    // already collected, with their free-edge count.
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> MergeMeshesForVoxel(
        const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes, size_t freeEdges,
        PolygonToVoxelBatchParam* batch, bool& open);

    // Creates a raster image in the model over the box with nx x ny x nz
    // voxels and fills it; true only when the voxeliser finished without stop
    // and without error. `image` receives the image (also on failure, as far
    // as it was filled) except when the request was refused before anything
    // was made (zero extent, too large).
    bool Voxelize(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<Vy::VymModel> model,
                  boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, boost::intrusive_ptr<Vy::VymRasterImage3D>& image,
                  const ON_BoundingBox& box, int type, int64_t nx, int64_t ny, int64_t nz);

    // Voxelises the box block by block (at most 1000 voxels per axis in a
    // block, voxels no larger than voxelSize) and calls `created` with every
    // block image; false at the first block whose voxelisation fails.
    bool VoxelizeInBlocks(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<Vy::VymModel> model,
                          boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, CTarnwickApp* app,
                          const ON_BoundingBox& box, int type, double voxelSize, OnVoxelCreatedFunc& created);

private:
    // Tells a failure: the batch message, or a message box.
    static void Report(PolygonToVoxelBatchParam* batch, const std::wstring& text);

    // The meshes collected for the user's confirmation, and the one merged
    // mesh that is a mesh's own primitive (or null).
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> m_collected;
    boost::intrusive_ptr<Vy::VymMesh> m_single;
};

// The voxel type and element type table: the voxeliser method of a voxel
// type; std::runtime_error "invalid voxel type" outside 0..5.
PolygonToVoxelStrategy::VoxelMethod VoxelMethodOfType(int type);

// Blocks of one axis of a divided conversion: n voxels in b blocks of n / b
// voxels, the last one taking the rest; b = 1 for n <= 1000, else the
// smallest b >= 2 with n / b <= 1000. Returns the block starts and the end n.
std::vector<int64_t> DivideVoxelAxis(int64_t n);

// The box grown on each side so that a grid of counts[i] + 2 margins[i]
// voxels over it has its margin voxels fully outside the box: per axis the
// growth is extent[i] margins[i] / counts[i], enlarged by 0.5 %.
// std::invalid_argument for a count that is not positive or a negative margin.
ON_BoundingBox CalcPaddedBox(const ON_BoundingBox& box, const int counts[3], const int margins[3]);

// The iso level of the distance-offset healing: 0.6 voxel diagonals of the
// image. The image must hold a float volume (std::bad_cast otherwise).
double CalcDistanceOffsetLevel(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image);
// The same for a grid of `counts` voxels (none 0, else std::invalid_argument)
// spanned by the whole-volume axis vectors x, y, z.
double CalcDistanceOffsetLevel(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z,
                               const std::array<size_t, 3>& counts);

// Sets the main voxel palette's threshold for a distance-offset image shown
// in the view: the index of CalcDistanceOffsetLevel under the view's
// distance quantizer (kept when the view has none), with the reversed
// display switched on. Nothing for an image that is not float.
void ApplyDistanceOffsetThreshold(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image,
                                  Tarnwick_3DViewBase* view);
