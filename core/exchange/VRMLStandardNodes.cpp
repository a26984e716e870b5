// The standard node types of VRML97 (ISO/IEC 14772-1:1997, clause 6) in the
// reader's node type table: kind, field type, name and default of every
// declaration, with the differences the system's reader has always had
// (ElevationGrid spacings 0, MovieTexture.duration_changed SFFloat,
// NavigationInfo avatarSize 0.25 1.5 0.75 and type "WALK"). FontStyle.family
// is an MFString and Cylinder declares its top flag, as the standard says, so
// that files that set them are read.
#include "core/exchange/VRMLImporter.h"

#include <initializer_list>

namespace Vy {
namespace VRMLImporterNS {

namespace {

// The empty value of a list type, or an empty holder.
boost::any EmptyList(const std::wstring& type)
{
    // The vector's element type must be exactly what readers ask for. ConvertNode takes node lists
    // out with any_cast to std::vector<NodePtr>; another container would give it null and the
    // children would be passed over.
    if (type == L"MFNode")
        return std::vector<NodePtr>();
    if (type == L"MFString")
        return std::vector<std::wstring>();
    // Floats are held as double, in lists as in single values, so a reader asks for
    // std::vector<double> and not for float.
    if (type == L"MFFloat")
        return std::vector<double>();
    // The element is int, the same type a single SFInt32 such as whichChoice holds.
    if (type == L"MFInt32")
        return std::vector<int>();
    if (type == L"MFColor")
        return std::vector<SFColor>();
    if (type == L"MFVec2f")
        return std::vector<SFVec2f>();
    if (type == L"MFVec3f")
        return std::vector<SFVec3f>();
    if (type == L"MFRotation")
        return std::vector<SFRotation>();
    // A type name without a branch above ends here with a holder that has no type, the same as an
    // event's. A new List row therefore needs its type among the branches.
    return boost::any();
}

// One declaration: kind, field type, name and default (none for events).
struct Decl
{
    InterfaceKind kind;
    // Both names are bare pointers that the rows fill with string literals; the struct owns
    // neither.
    const wchar_t* type;
    const wchar_t* name;
    // boost::any gives a value back only under the exact type it was stored with, so a default's
    // C++ type is part of the declaration.
    boost::any value;
};

// The holder stays empty because an event carries no stored value. A row for a field needs one of
// the helpers below, even when its default is null or an empty list.
Decl Event(InterfaceKind kind, const wchar_t* type, const wchar_t* name)
{
    return Decl{kind, type, name, boost::any()};
}

// A field or exposed field whose default is an empty list.
Decl List(InterfaceKind kind, const wchar_t* type, const wchar_t* name)
{
    // EmptyList takes a std::wstring, so the literal is converted here and compared by its
    // characters, not by its address.
    return Decl{kind, type, name, EmptyList(type)};
}

// Nothing checks that the type name and the C++ type inside the value agree; each caller must pair
// them, as SFInt32 with int or MFFloat with std::vector<double>. The helpers below fix that
// pairing for the common types.
Decl Value(InterfaceKind kind, const wchar_t* type, const wchar_t* name, boost::any value)
{
    return Decl{kind, type, name, std::move(value)};
}

Decl Bool(InterfaceKind kind, const wchar_t* name, bool value)
{
    return Value(kind, L"SFBool", name, value);
}

// The double parameter decides what the holder stores: a row that writes 100 stores 100.0. Passed
// straight to Value, the same literal would be stored as int and a cast to double would fail.
Decl Float(InterfaceKind kind, const wchar_t* name, double value)
{
    return Value(kind, L"SFFloat", name, value);
}

// A time is stored as a double like SFFloat; only the declared type name tells the two apart.
Decl Time(InterfaceKind kind, const wchar_t* name, double value)
{
    return Value(kind, L"SFTime", name, value);
}

// The holder stores one SFVec3f, the type ReadTransform reads center, scale and translation into.
Decl Vec3(InterfaceKind kind, const wchar_t* name, double x, double y, double z)
{
    return Value(kind, L"SFVec3f", name, SFVec3f(x, y, z));
}

Decl Vec2(InterfaceKind kind, const wchar_t* name, double x, double y)
{
    return Value(kind, L"SFVec2f", name, SFVec2f(x, y));
}

Decl Color(InterfaceKind kind, const wchar_t* name, double r, double g, double b)
{
    return Value(kind, L"SFColor", name, SFColor(r, g, b));
}

// The axis comes first and the angle last, in radians. The rows use an angle of 0 with a unit
// axis, which turns nothing but still names a valid direction.
Decl Rotation(InterfaceKind kind, const wchar_t* name, double x, double y, double z, double angle)
{
    return Value(kind, L"SFRotation", name, SFRotation(x, y, z, angle));
}

// The literal is turned into a std::wstring before it is stored. Without that the holder would
// contain a pointer, and a cast to std::wstring would fail.
Decl String(InterfaceKind kind, const wchar_t* name, const wchar_t* value)
{
    return Value(kind, L"SFString", name, std::wstring(value));
}

// The default is a null NodePtr inside a typed holder, which differs from the empty holder of an
// event: a cast to NodePtr succeeds and gives null.
Decl NodeField(InterfaceKind kind, const wchar_t* name)
{
    return Value(kind, L"SFNode", name, NodePtr());
}

void Insert(NodeTypeTable& table, const wchar_t* name, std::initializer_list<Decl> declarations)
{
    NodeClass type(name);
    // The elements of an initializer_list are const, so each default is copied into its
    // InterfaceClass and cannot be moved.
    for (const Decl& d : declarations)
        type.interfaces.insert(InterfaceClass(d.kind, d.type, d.name, d.value));
    // The type is moved into the table, so all its declarations have to be in place by now.
    table.insert(std::move(type));
}

// The grouping nodes' shared declarations.
Decl AddChildren()
{
    return Event(eventIn, L"MFNode", L"addChildren");
}
Decl RemoveChildren()
{
    return Event(eventIn, L"MFNode", L"removeChildren");
}
Decl Children()
{
    // The converter walks this list because its declared type is MFNode; the field's name plays no
    // part except for Switch and LOD.
    return List(exposedField, L"MFNode", L"children");
}
Decl BboxCenter()
{
    return Vec3(field, L"bboxCenter", 0, 0, 0);
}
Decl BboxSize()
{
    // A negative size cannot be a real box, so -1 -1 -1 marks a box that the file does not give,
    // whereas 0 0 0 would be a box shrunk to a point.
    return Vec3(field, L"bboxSize", -1, -1, -1);
}

// The four kinds of declaration, short: the tables below are read as rows.
constexpr InterfaceKind F = field;
// An exposed field also receives set_ events and sends _changed events under its own name, so an E
// row needs no separate event rows. A plain F field that can be replaced at run time needs its
// set_ event written out, as ElevationGrid does for height.
constexpr InterfaceKind E = exposedField;
constexpr InterfaceKind I = eventIn;
constexpr InterfaceKind O = eventOut;

// Grouping nodes: they hold children or choose among them.
void InsertGroupingNodes(NodeTypeTable& t)
{
    // The converter makes a plain instance of an Anchor and walks its children; the link fields
    // have no effect on the geometry.
    Insert(t, L"Anchor",
           {AddChildren(), RemoveChildren(), Children(), String(E, L"description", L""),
            List(E, L"MFString", L"parameter"), List(E, L"MFString", L"url"), BboxCenter(), BboxSize()});
    // The default axis is the local y axis. The converter does not turn a Billboard towards a
    // viewer: its children keep the position the file gives them.
    Insert(t, L"Billboard",
           {AddChildren(), RemoveChildren(), Vec3(E, L"axisOfRotation", 0, 1, 0), Children(), BboxCenter(),
            BboxSize()});
    Insert(t, L"Collision",
           {AddChildren(), RemoveChildren(), Children(), Bool(E, L"collide", true), BboxCenter(), BboxSize(),
            NodeField(F, L"proxy"), Event(O, L"SFTime", L"collideTime")});
    Insert(t, L"Group", {AddChildren(), RemoveChildren(), Children(), BboxCenter(), BboxSize()});
    // Put through ReadTransform, these defaults make each factor the identity. The scale has to
    // default to 1 1 1, since zeros would flatten everything below the node.
    Insert(t, L"Transform",
           {AddChildren(), RemoveChildren(), Vec3(E, L"center", 0, 0, 0), Children(),
            Rotation(E, L"rotation", 0, 0, 1, 0), Vec3(E, L"scale", 1, 1, 1),
            Rotation(E, L"scaleOrientation", 0, 0, 1, 0), Vec3(E, L"translation", 0, 0, 0), BboxCenter(),
            BboxSize()});
    // There is no MFNode field here, so nothing lies below an Inline to walk; the converter only
    // records the type as unread.
    Insert(t, L"Inline", {List(E, L"MFString", L"url"), BboxCenter(), BboxSize()});
    // ShownChild looks for the name level and takes element 0 whatever the range and center say,
    // so the spelling here and there must stay the same.
    Insert(t, L"LOD",
           {List(E, L"MFNode", L"level"), Vec3(F, L"center", 0, 0, 0), List(F, L"MFFloat", L"range")});
    // -1 selects no choice. The literal is stored as int, which ShownChild needs for its cast; the
    // names choice and whichChoice are spelled out there as well.
    Insert(t, L"Switch", {List(E, L"MFNode", L"choice"), Value(E, L"SFInt32", L"whichChoice", -1)});
}

// Lights, sounds, scripts, shapes and the world information.
void InsertCommonNodes(NodeTypeTable& t)
{
    // A stop time that is not later than the start time is ignored, so the pair 0 and 0 sets no
    // end.
    Insert(t, L"AudioClip",
           {String(E, L"description", L""), Bool(E, L"loop", false), Float(E, L"pitch", 1.0),
            Time(E, L"startTime", 0), Time(E, L"stopTime", 0), List(E, L"MFString", L"url"),
            Event(O, L"SFTime", L"duration_changed"), Event(O, L"SFBool", L"isActive")});
    Insert(t, L"DirectionalLight",
           {Float(E, L"ambientIntensity", 0), Color(E, L"color", 1, 1, 1), Vec3(E, L"direction", 0, 0, -1),
            Float(E, L"intensity", 1), Bool(E, L"on", true)});
    // The attenuation holds the constant, linear and quadratic terms of the distance r. With 1 0 0
    // the divisor is 1 + 0r + 0r² = 1, so the light keeps its strength until the radius of 100
    // cuts it off.
    Insert(t, L"PointLight",
           {Float(E, L"ambientIntensity", 0), Vec3(E, L"attenuation", 1, 0, 0), Color(E, L"color", 1, 1, 1),
            Float(E, L"intensity", 1), Vec3(E, L"location", 0, 0, 0), Bool(E, L"on", true),
            Float(E, L"radius", 100)});
    // A script declares further fields and events of its own in the file; these rows cover only
    // what every Script has.
    Insert(t, L"Script",
           {List(E, L"MFString", L"url"), Bool(F, L"directOutput", false), Bool(F, L"mustEvaluate", false)});
    // Both fields are single nodes and default to null. The converter hands the whole Shape to
    // ConvertShape and does not walk them as children.
    Insert(t, L"Shape", {NodeField(E, L"appearance"), NodeField(E, L"geometry")});
    // The min distances bound the region of full loudness and the max distances the region where
    // the sound fades out, so each min should not exceed its max: 1 lies inside 10.
    Insert(t, L"Sound",
           {Vec3(E, L"direction", 0, 0, 1), Float(E, L"intensity", 1), Vec3(E, L"location", 0, 0, 0),
            Float(E, L"maxBack", 10), Float(E, L"maxFront", 10), Float(E, L"minBack", 1),
            Float(E, L"minFront", 1), Float(E, L"priority", 0), NodeField(E, L"source"),
            Bool(F, L"spatialize", true)});
    // Angles are in radians: 1.570796 is a quarter turn and 0.785398 an eighth. As the beam width
    // exceeds the cut-off angle, the default light is even across its whole cone.
    Insert(t, L"SpotLight",
           {Float(E, L"ambientIntensity", 0), Vec3(E, L"attenuation", 1, 0, 0), Float(E, L"beamWidth", 1.570796),
            Color(E, L"color", 1, 1, 1), Float(E, L"cutOffAngle", 0.785398), Vec3(E, L"direction", 0, 0, -1),
            Float(E, L"intensity", 1), Vec3(E, L"location", 0, 0, 0), Bool(E, L"on", true),
            Float(E, L"radius", 100)});
    Insert(t, L"WorldInfo", {List(F, L"MFString", L"info"), String(F, L"title", L"")});
}

// Sensors: events from the pointer, the viewer and time.
void InsertSensorNodes(NodeTypeTable& t)
{
    // A maximum angle below the minimum, -1 against 0, switches clamping off. The disk angle of
    // 0.262 radians is about 15 degrees.
    Insert(t, L"CylinderSensor",
           {Bool(E, L"autoOffset", true), Float(E, L"diskAngle", 0.262), Bool(E, L"enabled", true),
            Float(E, L"maxAngle", -1), Float(E, L"minAngle", 0), Float(E, L"offset", 0),
            Event(O, L"SFBool", L"isActive"), Event(O, L"SFRotation", L"rotation_changed"),
            Event(O, L"SFVec3f", L"trackPoint_changed")});
    // Clamping works for x and y separately and is off where the maximum is below the minimum, as
    // -1 is below 0. Equal values would instead hold the movement at that one value.
    Insert(t, L"PlaneSensor",
           {Bool(E, L"autoOffset", true), Bool(E, L"enabled", true), Vec2(E, L"maxPosition", -1, -1),
            Vec2(E, L"minPosition", 0, 0), Vec3(E, L"offset", 0, 0, 0), Event(O, L"SFBool", L"isActive"),
            Event(O, L"SFVec3f", L"trackPoint_changed"), Event(O, L"SFVec3f", L"translation_changed")});
    // A size of 0 0 0 encloses no volume, so a sensor whose file gives no size reports nothing.
    Insert(t, L"ProximitySensor",
           {Vec3(E, L"center", 0, 0, 0), Vec3(E, L"size", 0, 0, 0), Bool(E, L"enabled", true),
            Event(O, L"SFBool", L"isActive"), Event(O, L"SFVec3f", L"position_changed"),
            Event(O, L"SFRotation", L"orientation_changed"), Event(O, L"SFTime", L"enterTime"),
            Event(O, L"SFTime", L"exitTime")});
    // The offset is a rotation here, a vector in PlaneSensor and a single angle in CylinderSensor,
    // so the three holders store different types under one name.
    Insert(t, L"SphereSensor",
           {Bool(E, L"autoOffset", true), Bool(E, L"enabled", true), Rotation(E, L"offset", 0, 1, 0, 0),
            Event(O, L"SFBool", L"isActive"), Event(O, L"SFRotation", L"rotation_changed"),
            Event(O, L"SFVec3f", L"trackPoint_changed")});
    // The interval divides the elapsed time and so must be above 0. With an interval of 1 and
    // looping on, 2.25 seconds after the start the fraction is 0.25.
    Insert(t, L"TimeSensor",
           {Time(E, L"cycleInterval", 1), Bool(E, L"enabled", true), Bool(E, L"loop", false),
            Time(E, L"startTime", 0), Time(E, L"stopTime", 0), Event(O, L"SFTime", L"cycleTime"),
            Event(O, L"SFFloat", L"fraction_changed"), Event(O, L"SFBool", L"isActive"),
            Event(O, L"SFTime", L"time")});
    // The texture coordinate is a two-component value, unlike the hit point and the normal beside
    // it.
    Insert(t, L"TouchSensor",
           {Bool(E, L"enabled", true), Event(O, L"SFVec3f", L"hitNormal_changed"),
            Event(O, L"SFVec3f", L"hitPoint_changed"), Event(O, L"SFVec2f", L"hitTexCoord_changed"),
            Event(O, L"SFBool", L"isActive"), Event(O, L"SFBool", L"isOver"), Event(O, L"SFTime", L"touchTime")});
    Insert(t, L"VisibilitySensor",
           {Vec3(E, L"center", 0, 0, 0), Bool(E, L"enabled", true), Vec3(E, L"size", 0, 0, 0),
            Event(O, L"SFTime", L"enterTime"), Event(O, L"SFTime", L"exitTime"), Event(O, L"SFBool", L"isActive")});
}

// Geometry: what a Shape draws.
void InsertGeometryNodes(NodeTypeTable& t)
{
    // Shapes are centred on the local origin, so a size of 2 reaches from -1 to 1 on each axis.
    Insert(t, L"Box", {Vec3(F, L"size", 2, 2, 2)});
    Insert(t, L"Cone",
           {Float(F, L"bottomRadius", 1), Float(F, L"height", 2), Bool(F, L"side", true), Bool(F, L"bottom", true)});
    Insert(t, L"Cylinder",
           {Bool(F, L"bottom", true), Float(F, L"height", 2), Float(F, L"radius", 1), Bool(F, L"side", true),
            Bool(F, L"top", true)});
    // The height list holds xDimension times zDimension values: a grid of 3 by 2 needs 6. The
    // default dimensions of 0 match the empty list and describe no surface.
    Insert(t, L"ElevationGrid",
           {Event(I, L"MFFloat", L"set_height"), NodeField(E, L"color"), NodeField(E, L"normal"), NodeField(E, L"texCoord"),
            List(F, L"MFFloat", L"height"), Bool(F, L"ccw", true), Bool(F, L"colorPerVertex", true),
            Float(F, L"creaseAngle", 0), Bool(F, L"normalPerVertex", true), Bool(F, L"solid", true),
            Value(F, L"SFInt32", L"xDimension", 0), Float(F, L"xSpacing", 0),
            Value(F, L"SFInt32", L"zDimension", 0), Float(F, L"zSpacing", 0)});
    // The default cross-section repeats its first point at the end, which closes the square: five
    // points for four sides. Swept along the spine from y = 0 to y = 1 it gives a block 2 by 1 by
    // 2. A single orientation or scale serves all spine points.
    Insert(t, L"Extrusion",
           {Event(I, L"MFVec2f", L"set_crossSection"), Event(I, L"MFRotation", L"set_orientation"),
            Event(I, L"MFVec2f", L"set_scale"), Event(I, L"MFVec3f", L"set_spine"), Bool(F, L"beginCap", true),
            Bool(F, L"ccw", true), Bool(F, L"convex", true), Float(F, L"creaseAngle", 0),
            Value(F, L"MFVec2f", L"crossSection",
                  std::vector<SFVec2f>{SFVec2f(1, 1), SFVec2f(1, -1), SFVec2f(-1, -1), SFVec2f(-1, 1),
                                       SFVec2f(1, 1)}),
            Bool(F, L"endCap", true),
            Value(F, L"MFRotation", L"orientation", std::vector<SFRotation>{SFRotation(0, 0, 1, 0)}),
            Value(F, L"MFVec2f", L"scale", std::vector<SFVec2f>{SFVec2f(1, 1)}), Bool(F, L"solid", true),
            Value(F, L"MFVec3f", L"spine", std::vector<SFVec3f>{SFVec3f(0, 0, 0), SFVec3f(0, 1, 0)})});
    // In the index lists -1 ends a face, so 0 1 2 -1 is one triangle. An empty normal, colour or
    // texture index list is valid and does not mean that the data is missing, since coordIndex can
    // stand in for it.
    Insert(t, L"IndexedFaceSet",
           {Event(I, L"MFInt32", L"set_colorIndex"), Event(I, L"MFInt32", L"set_coordIndex"),
            Event(I, L"MFInt32", L"set_normalIndex"), Event(I, L"MFInt32", L"set_texCoordIndex"),
            NodeField(E, L"color"), NodeField(E, L"coord"), NodeField(E, L"normal"), NodeField(E, L"texCoord"), Bool(F, L"ccw", true),
            List(F, L"MFInt32", L"colorIndex"), Bool(F, L"colorPerVertex", true), Bool(F, L"convex", true),
            List(F, L"MFInt32", L"coordIndex"), Float(F, L"creaseAngle", 0), List(F, L"MFInt32", L"normalIndex"),
            Bool(F, L"normalPerVertex", true), Bool(F, L"solid", true), List(F, L"MFInt32", L"texCoordIndex")});
    // Lines have no surface, so there are no normal or texture rows; -1 ends a polyline in
    // coordIndex.
    Insert(t, L"IndexedLineSet",
           {Event(I, L"MFInt32", L"set_colorIndex"), Event(I, L"MFInt32", L"set_coordIndex"), NodeField(E, L"color"),
            NodeField(E, L"coord"), List(F, L"MFInt32", L"colorIndex"), Bool(F, L"colorPerVertex", true),
            List(F, L"MFInt32", L"coordIndex")});
    // Points have no index lists: colour i belongs to point i.
    Insert(t, L"PointSet", {NodeField(E, L"color"), NodeField(E, L"coord")});
    Insert(t, L"Sphere", {Float(F, L"radius", 1)});
    // An empty length list and a maximum extent of 0 both leave the text at its natural width.
    Insert(t, L"Text",
           {List(E, L"MFString", L"string"), NodeField(E, L"fontStyle"), List(E, L"MFFloat", L"length"),
            Float(E, L"maxExtent", 0)});
}

// Geometric properties: the arrays geometry nodes index.
void InsertGeometricPropertyNodes(NodeTypeTable& t)
{
    Insert(t, L"Color", {List(E, L"MFColor", L"color")});
    Insert(t, L"Coordinate", {List(E, L"MFVec3f", L"point")});
    Insert(t, L"Normal", {List(E, L"MFVec3f", L"vector")});
    // The field has the same name as in Coordinate but holds SFVec2f elements, so code that looks
    // up point must know which node it has.
    Insert(t, L"TextureCoordinate", {List(E, L"MFVec2f", L"point")});
}

// Appearance: materials, textures and fonts.
void InsertAppearanceNodes(NodeTypeTable& t)
{
    Insert(t, L"Appearance", {NodeField(E, L"material"), NodeField(E, L"texture"), NodeField(E, L"textureTransform")});
    // Family and justify are lists and are stored as vectors even with one entry, while language
    // and style are single strings. Reading one kind as the other fails in the cast.
    Insert(t, L"FontStyle",
           {Value(F, L"MFString", L"family", std::vector<std::wstring>{L"SERIF"}), Bool(F, L"horizontal", true),
            Value(F, L"MFString", L"justify", std::vector<std::wstring>{L"BEGIN"}), String(F, L"language", L""),
            Bool(F, L"leftToRight", true), Float(F, L"size", 1.0), Float(F, L"spacing", 1.0),
            String(F, L"style", L"PLAIN"), Bool(F, L"topToBottom", true)});
    Insert(t, L"ImageTexture", {List(E, L"MFString", L"url"), Bool(F, L"repeatS", true), Bool(F, L"repeatT", true)});
    // The ambient intensity scales the diffuse colour: 0.2 times 0.8 gives an ambient grey of
    // 0.16.
    Insert(t, L"Material",
           {Float(E, L"ambientIntensity", 0.2), Color(E, L"diffuseColor", 0.8, 0.8, 0.8),
            Color(E, L"emissiveColor", 0, 0, 0), Float(E, L"shininess", 0.2), Color(E, L"specularColor", 0, 0, 0),
            Float(E, L"transparency", 0)});
    Insert(t, L"MovieTexture",
           {Bool(E, L"loop", false), Float(E, L"speed", 1.0), Time(E, L"startTime", 0), Time(E, L"stopTime", 0),
            List(E, L"MFString", L"url"), Bool(F, L"repeatS", true), Bool(F, L"repeatT", true),
            Event(O, L"SFFloat", L"duration_changed"), Event(O, L"SFBool", L"isActive")});
    // An SFImage is kept as a flat list of int led by width, height and component count. 0 0 0 is
    // thus an image without pixels, not an empty list.
    Insert(t, L"PixelTexture",
           {Value(E, L"SFImage", L"image", std::vector<int>{0, 0, 0}), Bool(F, L"repeatS", true),
            Bool(F, L"repeatT", true)});
    // The rotation is a plain angle, not an SFRotation, because a turn in the texture plane needs
    // no axis.
    Insert(t, L"TextureTransform",
           {Vec2(E, L"center", 0, 0), Float(E, L"rotation", 0), Vec2(E, L"scale", 1, 1),
            Vec2(E, L"translation", 0, 0)});
}

// Interpolators: key frames of colours, points, normals, rotations and scalars.
void InsertInterpolatorNodes(NodeTypeTable& t)
{
    Insert(t, L"ColorInterpolator",
           {Event(I, L"SFFloat", L"set_fraction"), List(E, L"MFFloat", L"key"), List(E, L"MFColor", L"keyValue"),
            Event(O, L"SFColor", L"value_changed")});
    // Each key stands for a whole set of points, so keyValue holds keys times points: 2 keys for 3
    // points need 6 vectors, and each output is a list of 3.
    Insert(t, L"CoordinateInterpolator",
           {Event(I, L"SFFloat", L"set_fraction"), List(E, L"MFFloat", L"key"), List(E, L"MFVec3f", L"keyValue"),
            Event(O, L"MFVec3f", L"value_changed")});
    Insert(t, L"NormalInterpolator",
           {Event(I, L"SFFloat", L"set_fraction"), List(E, L"MFFloat", L"key"), List(E, L"MFVec3f", L"keyValue"),
            Event(O, L"MFVec3f", L"value_changed")});
    // One rotation belongs to each key, so the output is a single SFRotation.
    Insert(t, L"OrientationInterpolator",
           {Event(I, L"SFFloat", L"set_fraction"), List(E, L"MFFloat", L"key"),
            List(E, L"MFRotation", L"keyValue"), Event(O, L"SFRotation", L"value_changed")});
    // The keyValue type is that of CoordinateInterpolator, but here each key has one vector and
    // the output is a single SFVec3f.
    Insert(t, L"PositionInterpolator",
           {Event(I, L"SFFloat", L"set_fraction"), List(E, L"MFFloat", L"key"), List(E, L"MFVec3f", L"keyValue"),
            Event(O, L"SFVec3f", L"value_changed")});
    Insert(t, L"ScalarInterpolator",
           {Event(I, L"SFFloat", L"set_fraction"), List(E, L"MFFloat", L"key"), List(E, L"MFFloat", L"keyValue"),
            Event(O, L"SFFloat", L"value_changed")});
}

// Bindable nodes: background, fog, navigation and viewpoints.
void InsertBindableNodes(NodeTypeTable& t)
{
    // The sky needs one more colour than it has angles, the first being the colour overhead. With
    // no angles that leaves one colour, so skyColor is written out and not made by List; the
    // ground lists may both be empty.
    Insert(t, L"Background",
           {Event(I, L"SFBool", L"set_bind"), List(E, L"MFFloat", L"groundAngle"),
            List(E, L"MFColor", L"groundColor"), List(E, L"MFString", L"backUrl"),
            List(E, L"MFString", L"bottomUrl"), List(E, L"MFString", L"frontUrl"), List(E, L"MFString", L"leftUrl"),
            List(E, L"MFString", L"rightUrl"), List(E, L"MFString", L"topUrl"), List(E, L"MFFloat", L"skyAngle"),
            Value(E, L"MFColor", L"skyColor", std::vector<SFColor>{SFColor(0, 0, 0)}),
            Event(O, L"SFBool", L"isBound")});
    // A visibility range of 0 turns the fog off; it does not mean fog at zero distance.
    Insert(t, L"Fog",
           {Color(E, L"color", 1, 1, 1), String(E, L"fogType", L"LINEAR"), Float(E, L"visibilityRange", 0),
            Event(I, L"SFBool", L"set_bind"), Event(O, L"SFBool", L"isBound")});
    // The three sizes have fixed places: collision distance, eye height and the highest step the
    // avatar can climb.
    Insert(t, L"NavigationInfo",
           {Event(I, L"SFBool", L"set_bind"),
            Value(E, L"MFFloat", L"avatarSize", std::vector<double>{0.25, 1.5, 0.75}), Bool(E, L"headlight", true),
            Float(E, L"speed", 1.0), Value(E, L"MFString", L"type", std::vector<std::wstring>{L"WALK"}),
            Float(E, L"visibilityLimit", 0.0), Event(O, L"SFBool", L"isBound")});
    // The default view looks from z = 10 towards the origin. The field of view is in radians;
    // 0.785398 is 45 degrees.
    Insert(t, L"Viewpoint",
           {Event(I, L"SFBool", L"set_bind"), Float(E, L"fieldOfView", 0.785398), Bool(E, L"jump", true),
            Rotation(E, L"orientation", 0, 0, 1, 0), Vec3(E, L"position", 0, 0, 10),
            String(F, L"description", L""), Event(O, L"SFTime", L"bindTime"), Event(O, L"SFBool", L"isBound")});
}

} // namespace

// Fills the importer's nodeTypes, against which FindFieldType resolves a field's type. The groups
// share no node name and none reads another's rows, so their order does not matter.
void VRMLImporter::SetupVRMLDefalutNodes()
{
    InsertGroupingNodes(nodeTypes);
    InsertCommonNodes(nodeTypes);
    InsertSensorNodes(nodeTypes);
    InsertGeometryNodes(nodeTypes);
    InsertGeometricPropertyNodes(nodeTypes);
    InsertAppearanceNodes(nodeTypes);
    InsertInterpolatorNodes(nodeTypes);
    InsertBindableNodes(nodeTypes);
}

} // namespace VRMLImporterNS
} // namespace Vy
