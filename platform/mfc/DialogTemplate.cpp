/*
 * Keeps one process-wide registry of dialog templates and control makers behind a single mutex.
 * Templates are found by module, identifier and language, and controls are built from their class
 * names. The language selector and the makers are copied under the lock and run after it is
 * released, because std::mutex is not recursive and such a callback may call back into the
 * registry.
 */
#include "platform/mfc/DialogTemplate.h"

#include "platform/mfc/CWnd.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::tuple<HINSTANCE, UINT, WORD>, std::shared_ptr<const DialogResource>> templates;
    std::function<WORD()> selector;
    std::map<std::wstring, std::function<std::unique_ptr<CWnd>()>> makers;
    // Every template handed out stays alive for the process (callers keep
    // pointers while a dialog runs).
    std::vector<std::shared_ptr<const DialogResource>> handedOut;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

std::wstring Lower(std::wstring s)
{
    // Folds A to Z alone, so the result does not depend on the locale.
    for (wchar_t& c : s)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return s;
}

} // namespace

void RegisterDialogTemplate(HINSTANCE module, DialogResource resource)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto shared = std::make_shared<const DialogResource>(std::move(resource));
    r.handedOut.push_back(shared);
    // std::move is only a cast, so shared can still be read while the key is built; the assignment
    // itself empties it.
    r.templates[{module, shared->id, shared->language}] = std::move(shared);
}

void SetResourceLanguageSelector(std::function<WORD()> selector)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.selector = std::move(selector);
}

WORD GetSelectedResourceLanguage()
{
    std::function<WORD()> selector;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        selector = r.selector;
    }
    return selector ? selector() : LANG_ENGLISH_US;
}

const DialogResource* FindDialogResource(HINSTANCE module, UINT id)
{
    // Has to run before the lock below, since it takes the same mutex.
    const WORD preferred = GetSelectedResourceLanguage();
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (WORD language : {preferred, LANG_ENGLISH_US})
        if (auto it = r.templates.find({module, id, language}); it != r.templates.end())
            return it->second.get();
    // Neither language was found; the map's order yields the version with the lowest language
    // number.
    for (const auto& [key, resource] : r.templates)
        if (std::get<0>(key) == module && std::get<1>(key) == id)
            return resource.get();
    return nullptr;
}

void RegisterControlClass(const std::wstring& className, std::function<std::unique_ptr<CWnd>()> maker)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.makers[Lower(className)] = std::move(maker);
}

std::unique_ptr<CWnd> MakeControl(const std::wstring& className)
{
    std::function<std::unique_ptr<CWnd>()> maker;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.makers.find(Lower(className)); it != r.makers.end())
            maker = it->second;
    }
    return maker ? maker() : std::make_unique<CWnd>();
}

// Position and size are scaled and truncated separately, so equal sizes stay equal wherever they
// are placed. For 10, 10, 50, 14 the rectangle is 15, 16, 90, 38.
CRect DialogUnitsToPixels(int x, int y, int cx, int cy)
{
    const int left = x * kDialogBaseUnitX / 4;
    const int top = y * kDialogBaseUnitY / 8;
    return CRect(left, top, left + cx * kDialogBaseUnitX / 4, top + cy * kDialogBaseUnitY / 8);
}

int TextExtent(const std::wstring& text)
{
    int width = 0;
    for (wchar_t c : text)
        width += static_cast<unsigned>(c) < 0x2E80u ? 6 : 12;
    return width;
}
