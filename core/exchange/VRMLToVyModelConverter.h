#pragma once
// VRMLToVyModelConverter: turns the node tree of a finished VRML import into
// model objects: one new top instance, appended to the assembly of the
// model's root instance, with an instance for every Transform, Group,
// Anchor, Collision, Billboard, Switch and LOD node and one instance holding
// a body per shape of every Shape node (geometry and appearance:
// VRMLGeometryConversion.h). Of a Switch only its chosen choice is read, of
// an LOD only its first (most detailed) level: what a viewer shows. Every
// other node type is dropped with everything below it. All VRML transforms and the unit
// factor are multiplied into the geometry, so no instance of the result
// carries a transform. A node used twice through DEF and USE is converted
// twice; the two results share nothing.
//
// The expansion of DEF/USE is bounded: before anything is made, the scene's
// expanded size (VRMLImporter::GetExpandedWeight of the roots) must not
// exceed ExpansionBound, else Convert throws std::runtime_error "VRML scene
// is too large to expand" and the model is unchanged. With an observer set,
// Convert reports (converted, total) weights as it goes and stops with
// cancel_exception when the observer returns false; the top instance is then
// not added to the model (objects made so far stay registered in it, as on
// every failure). An exception of the field look-ups that no step catches
// leaves Convert the same way.
//
// Runs on the caller's thread; one converter serves one import at a time.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "core/exchange/VRMLNode.h"
#include "core/model/VymIntrusivePtr.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

class VymInstance;
class VymModel;
class VymObject;
class VymShape;

namespace VRMLImporterNS {

class VRMLImporter;
class VRMLImporterProgressObserver;

class VRMLToVyModelConverter
{
public:
    VRMLToVyModelConverter();
    VRMLToVyModelConverter(const VRMLToVyModelConverter& other);
    VRMLToVyModelConverter& operator=(const VRMLToVyModelConverter& other);
    virtual ~VRMLToVyModelConverter();

    // Factor applied to every coordinate (the import command passes
    // millimetres per file unit); 1.0 after construction.
    void SetUnit(double unit) { m_dUnit = unit; }
    // Progress and cancel of the conversion; may be null (the default).
    void SetProgressObserver(VRMLImporterProgressObserver* observer) { m_pObserver = observer; }

    // The new top instance, already added to the model.
    boost::intrusive_ptr<VymInstance> Convert(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model);
    // The expanded weight of the roots, which Convert reports progress over;
    // std::runtime_error "VRML scene is too large to expand" beyond
    // ExpansionBound. Convert runs it first; a caller that changes the model
    // before converting (an import into a reset model) runs it before that.
    static uint64_t CheckExpansion(const VRMLImporter* importer);

    // Puts the child under the parent: into its assembly; a parent holding a
    // body gets an assembly whose first instance takes the body over; a
    // parent holding nothing gets a new assembly.
    static void AttachChildInstance(boost::intrusive_ptr<VymInstance> child, boost::intrusive_ptr<VymInstance> parent);
    // Puts the shape into the parent's body, or else into the body of a new
    // instance appended to the parent's assembly (made when missing).
    static void AttachShape(boost::intrusive_ptr<VymShape> shape, boost::intrusive_ptr<VymInstance> parent);
    // The Transform node's transform (T C R SR S SR^-1 C^-1, in double
    // precision) on the instance; none when it is the identity or a field
    // holds a value of another kind. A rotation about an axis of no length
    // turns nothing.
    static void ReadTransform(const VRMLImporter* importer, NodePtr node, boost::intrusive_ptr<VymInstance> instance);
    // Multiplies every instance transform below `instance` into its shapes
    // (X times the instance's own) and clears the transforms. A mesh that a
    // transform flattens (a scale of 0) is flattened where the transform
    // puts it, its normals made anew.
    static void ApplyTransforms(boost::intrusive_ptr<VymInstance> instance, const ON_Xform& transform);

private:
    void ConvertNode(const VRMLImporter* importer, NodePtr node, boost::intrusive_ptr<VymInstance> parent);
    bool CreateVymObject(const VRMLImporter* importer, NodePtr node,
                         std::vector<boost::intrusive_ptr<VymObject>>& objects);
    void Advance(uint64_t weight);

    boost::intrusive_ptr<VymModel> m_pModel;
    double m_dUnit = 1.0;
    VRMLImporterProgressObserver* m_pObserver = nullptr;
    uint64_t m_nDone = 0;
    uint64_t m_nTotal = 0;
};

} // namespace VRMLImporterNS
} // namespace Vy
