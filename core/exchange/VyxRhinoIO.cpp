/*
 * Chooses one of two read routes for a 3dm file by the version in its header, checks the B-reps of
 * the result and hands the ONX_Model to the conversion. Both routes end in a RhinoMemoryArchive
 * over bytes in memory, which come either from Quenlar or straight from the file. Import joins the
 * two halves: Read is static and touches no importer state, while ConvertModel lends the importer
 * its pointers for the length of one conversion. Failures travel as exceptions, and in both halves
 * std::bad_alloc becomes a runtime_error with one fixed text.
 */
#include "core/exchange/VyxRhinoIO.h"

#include "core/exchange/QuenlarLibrary.h"
#include "core/exchange/RhinoMemoryArchive.h"
#include "core/exchange/UnreadContentNotice.h"
#include "core/base/StringUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymLoop.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymTexture.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ONX_Model.h"
#include "platform/win32/RegularFile.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vy {

namespace {

// The path as the system takes it, byte for byte (names that are not UTF-8
// included).
std::string NativePath(const wchar_t* path)
{
    return CString(path ? path : L"").ToNativePath();
}

// "3dm version 6.0 is not supported\nsupported version is under 5.0\n".
std::runtime_error UnsupportedVersion(int version, const char* limit)
{
    return std::runtime_error("3dm version " + std::to_string(version / 10) + "." + std::to_string(version % 10) +
                              " is not supported\nsupported version is under " + limit + "\n");
}

// What the user reads when memory ran out while the file was read or
// converted (under an address-space limit, for example).
constexpr const char* kOutOfMemoryText = "cannot Load file: not enough memory (an allocation failed)";

void ReadThroughQuenlar(const wchar_t* path, ONX_Model& onxModel)
{
    QuenlarLibrary library;
    if (!library.IsLoaded())
        throw std::runtime_error("fail to initialize Quenlar");
    if (!library.Load(path))
        throw std::runtime_error(library.OutOfMemory() ? kOutOfMemoryText : "cannot Load file");
    {
        // The archive works on the image held by the library, so its scope ends before Release is
        // called.
        RhinoMemoryArchive archive(library.Image(), library.Size());
        if (!onxModel.Read(archive))
            throw std::runtime_error("fail to read from a binary reader");
    }
    // The version is known only once the model has been read, so this test cannot come earlier. A
    // value of 50 passes, 51 is refused.
    if (onxModel.m_3dm_file_version > 50)
        throw UnsupportedVersion(onxModel.m_3dm_file_version, "5.0");
    library.Release();
}

void ReadDirectly(const wchar_t* path, ONX_Model& onxModel)
{
    // Declared outside the inner scope because the archive below needs the bytes, while the file
    // itself is closed before parsing starts.
    std::vector<char> bytes;
    {
        std::ifstream file;
        if (!OpenRegularInput(NativePath(path), file))
            throw std::runtime_error("cannot open file");
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad())
            throw std::runtime_error("cannot open file");
    }
    RhinoMemoryArchive archive(bytes.data(), bytes.size());
    if (!onxModel.Read(archive))
        throw std::runtime_error("fail to read from a binary file");
    // Headers below 50 lead here, so this turns away 41 to 49 and lets 40 and older pass.
    if (onxModel.m_3dm_file_version > 40)
        throw UnsupportedVersion(onxModel.m_3dm_file_version, "4.0");
}

} // namespace

std::wstring UnreadObjectsNotice(const wchar_t* path, const std::map<std::wstring, std::size_t>& unread)
{
    if (unread.empty())
        return {};
    std::wstring folder, name;
    SplitFileName(path ? path : L"", folder, name);
    std::wstring text = std::wstring(kUnreadContentText) + L"\n\n" + name + L":";
    // The map is walked in key order, so the lines come sorted by kind, whatever the order in
    // which objects were counted.
    for (const auto& [kind, count] : unread)
        text += L"\n" + kind + L" " + std::to_wstring(count);
    return text;
}

bool CheckRhinoFileHeader(const wchar_t* path)
{
    // Regular files only: a folder is no file, and a FIFO or device would
    // make the header check wait for ever; none of them is a 3dm file found.
    std::ifstream stream;
    if (!OpenRegularInput(NativePath(path), stream))
        throw std::runtime_error("your file not found");
    // One byte more than is read, and zeroed: the 33rd byte ends the text, so the digit scan below
    // stops there at the latest.
    char header[33] = {};
    stream.read(header, 32);
    if (stream.gcount() < 32)
        throw std::runtime_error("this file contains shorter bytes than header");
    static constexpr char kSignature[] = "3D Geometry File Format";
    // Compares the 23 characters of the signature without its terminating zero, as the header goes
    // on after them.
    if (std::strncmp(header, kSignature, sizeof(kSignature) - 1) != 0)
        throw std::runtime_error("this file may not 3dm file");
    // The version is read from the last two bytes of the eight-byte field,
    // as the Windows program does: blanks skipped, digits up to the first
    // other character.
    int version = 0;
    // With "50" in the last two bytes the result is 50 and the Quenlar route; with " 4" the blank
    // is skipped and the result is 4. Two blanks lead to the closing zero, which leaves 0 and so
    // the direct route.
    const char* p = header + 30;
    while (*p == ' ' || *p == '\t')
        ++p;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
        version = version * 10 + (*p - '0');
    return version >= 50;
}

VyxRhinoIO::VyxRhinoIO(double tolerance, bool importCurves)
    : m_curColor(127, 127, 127, 255), m_tolerance(tolerance), m_bImportCurves(importCurves)
{
}

// Copies member by member: both importers then share the model, edges and vertices through their
// counted pointers, and the raw pointers are copied as plain addresses.
VyxRhinoIO::VyxRhinoIO(const VyxRhinoIO& other) = default;

VyxRhinoIO& VyxRhinoIO::operator=(const VyxRhinoIO& other) = default;

VyxRhinoIO::~VyxRhinoIO() = default;

void VyxRhinoIO::Import(const wchar_t* path, boost::intrusive_ptr<VymModel> model,
                        std::map<VymBody*, ExtraInfo>* extraInfo)
{
    // Local to this call, so it outlives the conversion that points to it.
    ONX_Model onxModel;
    Read(path, onxModel);
    ConvertModel(path, onxModel, std::move(model), extraInfo);
}

void VyxRhinoIO::Read(const wchar_t* path, ONX_Model& onxModel)
{
    try {
        if (CheckRhinoFileHeader(path))
            ReadThroughQuenlar(path, onxModel);
        else
            ReadDirectly(path, onxModel);
        // Stands inside the try block so that an allocation failing during the check gets the same
        // text as one during the read. Other exceptions pass through unchanged.
        CheckBrepsOfModel(onxModel);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(kOutOfMemoryText);
    }
}

void VyxRhinoIO::ConvertModel(const wchar_t* path, ONX_Model& onxModel, boost::intrusive_ptr<VymModel> model,
                              std::map<VymBody*, ExtraInfo>* extraInfo)
{
    // Only the pointer is kept, so the caller's path text must stay alive until the conversion
    // returns.
    m_path = path;
    m_model = std::move(model);
    m_extraInfos = extraInfo;
    m_onxModel = &onxModel;
    // Clears the pointers to the caller's ONX_Model and path on every way out, exceptions
    // included, so that none is left dangling in the importer.
    struct Reset
    {
        VyxRhinoIO& io;
        ~Reset()
        {
            io.m_onxModel = nullptr;
            io.m_path = nullptr;
        }
    } reset{*this};
    try {
        ConvertRhinoToVym();
    } catch (const std::logic_error&) {
        // Must come before the std::exception handler, which would otherwise turn it into a
        // runtime_error: logic errors such as std::out_of_range keep their type for the caller.
        throw;
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(kOutOfMemoryText);
    } catch (const std::exception& e) {
        // Whatever else derives from std::exception reaches the caller as a plain runtime_error
        // with the same text.
        throw std::runtime_error(e.what());
    }
}

} // namespace Vy
