/*
 * Keeps a process-wide map from class uuid to ON_ClassId record and supplies the default behaviour
 * of ON_Object. Each record enters itself in its constructor and leaves in its destructor, and the
 * static look-ups search the same map under the same mutex. A reader can thus turn a stored uuid
 * into a record and call Create() on it for a new instance.
 */
#include "platform/opennurbs/ON_Object.h"

#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

struct UuidLess {
    bool operator()(const ON_UUID& a, const ON_UUID& b) const { return ON_UuidCompare(a, b) < 0; }
};

// Created on first use, so that class records in any translation unit (and
// in libraries loaded later) can register during static initialisation.
struct Registry {
    std::mutex mutex;
    std::map<ON_UUID, const ON_ClassId*, UuidLess> by_uuid;
};

Registry& TheRegistry()
{
    // The first record's constructor completes this object before itself, so static records are
    // destroyed first and can still erase themselves at exit.
    static Registry registry;
    return registry;
}

ON_UUID ParseClassUuid(const char* class_name, const char* uuid_text)
{
    ON_UUID uuid;
    if (!ON_UuidFromString(uuid_text, &uuid) || ON_UuidIsNil(uuid))
        throw std::logic_error(std::string("ON_ClassId: class ") + (class_name ? class_name : "?") +
                               " has no valid uuid: \"" + (uuid_text ? uuid_text : "") + "\"");
    return uuid;
}

} // namespace

ON_ClassId::ON_ClassId(const char* class_name, const char* base_class_name, CreateFunction create,
                       const char* uuid_text)
    : m_class_name(class_name ? class_name : ""),
      m_base_class_name(base_class_name ? base_class_name : ""),
      m_create(create),
      m_uuid(ParseClassUuid(class_name, uuid_text))
{
    Registry& r = TheRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // emplace never replaces an entry: on a duplicate uuid, the first class stays registered and
    // the second constructor throws.
    const auto [it, inserted] = r.by_uuid.emplace(m_uuid, this);
    if (!inserted)
        throw std::logic_error(std::string("ON_ClassId: classes ") + it->second->ClassName() + " and " +
                               m_class_name + " use the same uuid " + uuid_text);
}

ON_ClassId::~ON_ClassId()
{
    Registry& r = TheRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.by_uuid.find(m_uuid);
    if (it != r.by_uuid.end() && it->second == this)
        r.by_uuid.erase(it);
}

ON_Object* ON_ClassId::Create() const
{
    return m_create ? m_create() : nullptr;
}

const ON_ClassId* ON_ClassId::ClassId(const ON_UUID& uuid)
{
    Registry& r = TheRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = r.by_uuid.find(uuid);
    return it == r.by_uuid.end() ? nullptr : it->second;
}

const ON_ClassId* ON_ClassId::ClassId(const char* class_name)
{
    if (!class_name)
        return nullptr;
    Registry& r = TheRegistry();
    const std::lock_guard<std::mutex> lock(r.mutex);
    // The map is keyed by uuid, so a name needs a linear scan; if two classes share a name, the
    // lower uuid wins.
    for (const auto& entry : r.by_uuid) {
        if (std::strcmp(entry.second->ClassName(), class_name) == 0)
            return entry.second;
    }
    return nullptr;
}

// openNURBS's class id of ON_Object.
const ON_ClassId ON_Object::m_ON_Object_class_rtti("ON_Object", "", nullptr, "60B5DBBD-E660-11d3-BFE4-0010830122F0");

ON_Object::~ON_Object() = default;

const ON_ClassId* ON_Object::ClassId() const
{
    return &m_ON_Object_class_rtti;
}

ON::object_type ON_Object::ObjectType() const
{
    return ON::unknown_object_type;
}

bool ON_Object::IsValid() const
{
    return true;
}

bool ON_Object::Write(ON_BinaryArchive&) const
{
    return false;
}

void ON_Object::DestroyRuntimeCache(bool) {}

bool ON_Object::Read(ON_BinaryArchive&)
{
    return false;
}
