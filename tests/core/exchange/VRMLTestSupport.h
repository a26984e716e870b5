#pragma once
// Helpers of the VRML tests: an observer, and an import of a text written to
// a temporary file.

#include <string>
#include <utility>

#include "core/exchange/VRMLImporter.h"
#include "tests/core/formats/StlTestFiles.h"

namespace Vy::Test {

// Counts its calls and asks to stop after `stopAfter` of them (never when 0).
class CountingObserver : public VRMLImporterNS::VRMLImporterProgressObserver
{
public:
    explicit CountingObserver(size_t stopAfter = 0) : m_stopAfter(stopAfter) {}
    bool OnProgress(const std::pair<uint64_t, uint64_t>& position) override
    {
        ++calls;
        last = position;
        return m_stopAfter == 0 || calls < m_stopAfter;
    }
    size_t calls = 0;
    std::pair<uint64_t, uint64_t> last{0, 0};

private:
    size_t m_stopAfter;
};

// Writes text (with the VRML header unless it is given) to a file of dir and
// imports it; the importer's result.
inline bool ImportText(VRMLImporterNS::VRMLImporter& importer, const TempDir& dir, const std::string& body,
                       bool withHeader = true, const std::string& name = "scene.wrl")
{
    const std::string text = withHeader ? "#VRML V2.0 utf8\n" + body : body;
    dir.Write(name, text);
    CountingObserver observer;
    return importer.Import(dir.Path(name).string().c_str(), observer);
}

} // namespace Vy::Test
