/*
 * Keeps a process-wide table from module handle and identifier to PNG bytes, filled by
 * registration and searched by look-up under one mutex. Only the span is stored or handed out,
 * never the bytes.
 */
#include "platform/image/PngResource.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct PngResources {
    std::mutex mutex;
    std::map<std::pair<HINSTANCE, UINT>, std::span<const BYTE>> entries;
};

PngResources& Resources()
{
    // Built on first use, so registrations made during static initialisation find it ready.
    static PngResources resources;
    return resources;
}

} // namespace

void AfxRegisterPngResource(HINSTANCE hModule, UINT nID, std::span<const BYTE> png)
{
    PngResources& resources = Resources();
    std::lock_guard lock(resources.mutex);
    resources.entries.insert_or_assign(std::pair{hModule, nID}, png);
}

bool AfxFindPngResource(HINSTANCE hModule, UINT nID, std::span<const BYTE>& png)
{
    PngResources& resources = Resources();
    std::lock_guard lock(resources.mutex);
    const auto found = resources.entries.find(std::pair{hModule, nID});
    if (found == resources.entries.end())
        return false;
    png = found->second;
    return true;
}
