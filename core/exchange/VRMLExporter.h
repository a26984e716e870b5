#pragma once
// VRMLExporter: writes a model, or one instance with everything beneath it,
// as a VRML 2.0 text file (ISO/IEC 14772-1:1997), gzip-compressed when the
// file name's extension is "wrz" (any case).
//
// Meshes become IndexedFaceSet shapes, polylines IndexedLineSet shapes,
// point sets PointSet shapes, B-rep faces the faces of the body's existing
// tessellation (a proxy mesh made with tolerances not above the exporter's
// two), assemblies Group nodes, materials Material nodes and textures
// ImageTexture nodes whose images are referenced where they lie (no texture
// folder) or saved as numbered PNG files ("%08d.png") into the texture
// folder. Instance names are not written, nor transforms as nodes: a body
// is written where the model shows it, its points and normals moved by the
// transforms of the instances above it (ExportPlacement.h; a body under
// instances without transforms is written at its own coordinates, a body
// reached through several instances once at each place). Invisible
// instances are left out with everything beneath them.
//
// The text: "#VRML V2.0 utf8", an empty line, then the nodes; each line
// begins with one tab per level and ends with CR LF; point coordinates with
// every digit they need to read back (CoordinateText, NumberText.h), other
// real numbers in the %g form with six significant digits (C conventions
// whatever the locale);
// colours as three fractions of 255. Array nodes get DEF names Coord_N,
// Normal_N, Color_N and TextureCoordinate_N, numbered per export and per
// kind; the Shape refers to them with USE. Texture URLs are UTF-8, put in
// double quotes with '"' and '\' escaped.
//
// The text goes to a temporary file beside the target, renamed over the
// name only when complete (ReplacingFile): a symbolic link or a FIFO at the
// name is replaced, never written through, and what stood there stays when
// the export fails. The target's folder must exist (it is not made, as by no
// writer of the program); a texture folder is made when missing, once the
// target could be opened. Export returns false when the file cannot be created,
// when any write, the final close, the rename or the compression fails, and
// when a coordinate, normal, texture coordinate, crease angle or material
// number is not finite (VRML has no text for it) or a texture image cannot
// be saved into the texture folder; what stood at the name then stays. A
// hook that returns false leaves out only the node or shape it was writing.
// Exceptions from below (memory, the model) pass to the caller; the
// temporary file is then removed.
//
// The writer is a set of protected virtual hooks (On...) that a derived
// writer may replace; the state of one export lives in a VRMLExporter::Crit
// made by OnCreateCrit, present only while Export runs. One exporter serves
// one export at a time; the model must not change meanwhile.

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/optional.hpp>

#include "core/model/VymIntrusivePtr.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/win32/ReplacingFile.h"

class ON_Material;

namespace Vy {

class VyaMesh;
class VyaMeshBody;
class VymBody;
class VymFace;
class VymInstance;
class VymMaterial;
class VymMesh;
class VymModel;
class VymPointSet;
class VymPolyline;
class VymTexture;

class VRMLExporter
{
public:
    // The writing context of one export.
    class Crit
    {
    public:
        Crit();
        virtual ~Crit();
        Crit(const Crit&) = delete;
        Crit& operator=(const Crit&) = delete;

        // "Coord_", "Normal_", "Color_", "TextureCoordinate_" followed by the
        // kind's own counter, which then grows by one.
        virtual std::string IssueCoordinateID();
        virtual std::string IssueNormalID();
        virtual std::string IssueColorID();
        virtual std::string IssueTextureCoordinateID();

        std::wstring m_outputPath;
        // Empty when there is none; otherwise ends with a separator.
        std::wstring m_textureFolder;
        // The texture folder relative to the output file's folder (UTF-8).
        std::string m_relativeTextureFolder;
        uint64_t m_nIndent = 0;
        ReplacingFileStream m_stream;   // committed by Export when everything was written
        double m_dDistTol = 0.0;
        double m_dCircleDivTol = 0.0;
        uint64_t m_nCoordinate = 0;
        uint64_t m_nNormal = 0;
        uint64_t m_nColor = 0;
        uint64_t m_nTextureCoordinate = 0;
        // Texture URL -> image number (0 until one is given).
        std::map<std::wstring, uint64_t> m_textures;
        // The placement of the instance being written (ExportPlacement.h):
        // the array hooks move points and normals by it.
        boost::optional<ON_Xform> m_placement;
        // Set when the file cannot be whole: a number VRML has no text for
        // (not a number, infinite) was met, so the file would not read back,
        // or a texture image could not be saved. Export then fails.
        bool m_bFailed = false;
    };

    VRMLExporter();
    VRMLExporter(const VRMLExporter& other);
    VRMLExporter& operator=(const VRMLExporter& other);
    virtual ~VRMLExporter();

    // The tolerances with which OnWriteBody picks a body's proxy mesh; they
    // take effect at the next Export.
    void SetDistTol(double tolerance) { m_dDistTol = tolerance; }
    void SetCircleDivTol(double tolerance) { m_dCircleDivTol = tolerance; }

    // Writes the instance (not null) and everything beneath it. The texture
    // folder may be null or empty (none).
    bool Export(boost::intrusive_ptr<const VymInstance> instance, const wchar_t* path, const wchar_t* textureFolder);
    // The same for the model's root instance.
    bool Export(boost::intrusive_ptr<const VymModel> model, const wchar_t* path, const wchar_t* textureFolder);

    // Whether the last Export failed only at the gzip compression of a
    // "wrz" file (the text itself was complete).
    bool CompressionFailed() const { return m_bCompressionFailed; }

protected:
    using TriangleIndexArray = VyaMeshPrimitive::TriangleIndexArray;
    using IndexArray = VyaMeshPrimitive::IndexArray;
    using Polylines = std::vector<std::vector<size_t>>;

    virtual bool OnWriteNormal(const std::vector<ON_3dVector>& normals);
    virtual bool OnWriteColor(const ON_Color& color);
    virtual bool OnWriteMaterial(const ON_Material& material);
    virtual bool OnWriteTexturePath(boost::intrusive_ptr<const VymTexture> texture, std::string& url);
    virtual bool OnWriteLineIndexes(const std::string& coordinateName, const Polylines& polylines,
                                    const ON_Material& material);
    virtual bool OnWriteMeshIndexes(const std::string& coordinateName, const std::string& normalName,
                                    const std::string& colorName, const std::string& textureCoordinateName,
                                    const TriangleIndexArray& vertexIndices,
                                    std::shared_ptr<const IndexArray> normalIndices,
                                    std::shared_ptr<const IndexArray> colorIndices,
                                    std::shared_ptr<const TriangleIndexArray> textureIndices,
                                    const ON_Material& material, const std::string& textureUrl, double creaseAngle,
                                    bool normalPerVertex);
    virtual bool OnWriteVertexArray(const std::vector<ON_3dPoint>& vertices, std::string& name);
    virtual bool OnWriteVertexArray(const std::vector<ON_3fPoint>& vertices, std::string& name);
    virtual bool OnWriteNormalArray(const std::vector<ON_3dVector>& normals, std::string& name);
    virtual bool OnWriteNormalArray(const std::vector<ON_3fVector>& normals, std::string& name);
    virtual bool OnWriteColorArray(const std::vector<ON_Color>& colors, std::string& name);
    virtual bool OnWriteTextureCoordinateArray(const std::vector<ON_2dPoint>& uvs, std::string& name);
    virtual bool OnWriteMesh(boost::intrusive_ptr<const VyaMesh> mesh, const ON_Material& material,
                             boost::intrusive_ptr<const VymTexture> texture, bool normalPerVertex);
    virtual bool OnWriteMesh(boost::intrusive_ptr<const VyaMesh> mesh, boost::intrusive_ptr<const VymMaterial> material,
                             boost::intrusive_ptr<const VymTexture> texture, bool normalPerVertex);
    virtual bool OnWriteMesh(boost::intrusive_ptr<const VymMesh> mesh, bool normalPerVertex);
    virtual bool OnWritePolyline(const std::vector<ON_3dPoint>& points, const Polylines& polylines,
                                 const ON_Material& material);
    virtual bool OnWritePolyline(const std::vector<ON_3dPoint>& points, const ON_Material& material);
    virtual bool OnWritePolyline(boost::intrusive_ptr<const VymPolyline> polyline);
    virtual bool OnWritePointSet(boost::intrusive_ptr<const VymPointSet> pointSet);
    virtual bool OnWriteFace(const std::string& coordinateName, const std::string& normalName,
                             const std::string& colorName, boost::intrusive_ptr<const VyaMeshBody> bodyMesh,
                             boost::intrusive_ptr<const VymFace> face);
    virtual bool OnWriteBody(boost::intrusive_ptr<const VymBody> body);
    virtual bool OnWriteInstance(boost::intrusive_ptr<const VymInstance> instance);
    // Makes the context and opens the file; empty when it cannot be opened.
    virtual std::shared_ptr<Crit> OnCreateCrit(boost::intrusive_ptr<const VymModel> model, const wchar_t* path,
                                               const wchar_t* textureFolder);

    // `to` relative to the folder of the file `from`, '/'-separated, UTF-8;
    // `to` itself when the two share no leading component. Both are compared
    // as the process finds them: a relative path from the current folder,
    // "." and ".." steps resolved.
    std::string GetRelPath(const std::wstring& from, const std::wstring& to, bool toIsFile) const;
    // Puts a non-empty text in double quotes (unless it already begins or
    // ends with one).
    void QuartPath(std::string& text) const;

    // Writes one line at the context's level plus `offset` (tabs, text,
    // CR LF, flushed).
    void WriteLine(uint64_t offset, const std::string& text);
    // Writes text without indentation or line end.
    void WriteText(const std::string& text);

    std::shared_ptr<Crit> m_pCrit;
    double m_dDistTol = 0.0;
    double m_dCircleDivTol = 0.0;
    bool m_bCompressionFailed = false;
};

// A real number as the writer writes it: %g with six significant digits, C
// conventions.
std::string FormatVRMLReal(double value);
// A colour as the writer writes it: red, green and blue fractions of 255,
// separated by one blank.
std::string FormatVRMLColor(const ON_Color& color);

} // namespace Vy
