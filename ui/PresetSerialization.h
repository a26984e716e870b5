// Collections in the palettes' XML archives, read with bounded counts.
//
// Written as Boost writes a vector ("count", "item_version", one "item"
// each); read back so that a count larger than the items the rest of the
// file can hold (each takes at least its start and end tags), or larger
// than the caller's limit, fails before anything is allocated, and so that
// the vector holds exactly the items read completely when a later item
// fails. Internal to the user-interface library (includes Boost).
#pragma once

#include "ui/PresetArchive.h"

#include <boost/archive/basic_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace VyUI {

// "<item></item>": the fewest characters an item of a collection takes.
inline constexpr std::size_t kMinItemCharacters = 13;

// Reads a collection's "count" and "item_version"; throws
// std::runtime_error "too many <what> in the file" when the count cannot be
// right.
template <class Archive, class T>
std::size_t LoadCollectionHeader(Archive& ar, const char* what, std::size_t maxCount)
{
    boost::serialization::collection_size_type count;
    ar >> boost::serialization::make_nvp("count", count);
    const std::size_t n = count;
    if (n > maxCount || n > PresetArchiveCharactersLeft() / kMinItemCharacters)
        throw std::runtime_error(std::string("too many ") + what + " in the file");
    boost::serialization::item_version_type itemVersion(0);
    if (boost::archive::library_version_type(3) < ar.get_library_version())
        ar >> boost::serialization::make_nvp("item_version", itemVersion);
    return n;
}

template <class Archive, class T>
void SaveCollectionHeader(Archive& ar, std::size_t size)
{
    const boost::serialization::collection_size_type count(size);
    ar << boost::serialization::make_nvp("count", count);
    const boost::serialization::item_version_type itemVersion(boost::serialization::version<T>::value);
    ar << boost::serialization::make_nvp("item_version", itemVersion);
}

template <class Archive, class T>
void SerializeBoundedVector(Archive& ar, std::vector<T>& items, const char* what,
                            std::size_t maxCount = std::numeric_limits<std::size_t>::max())
{
    if constexpr (Archive::is_saving::value) {
        SaveCollectionHeader<Archive, T>(ar, items.size());
        for (const T& item : items)
            ar << boost::serialization::make_nvp("item", item);
    } else {
        const std::size_t n = LoadCollectionHeader<Archive, T>(ar, what, maxCount);
        items.clear();
        for (std::size_t i = 0; i < n; ++i) {
            T item;
            ar >> boost::serialization::make_nvp("item", item);
            items.push_back(std::move(item));
        }
    }
}

} // namespace VyUI
