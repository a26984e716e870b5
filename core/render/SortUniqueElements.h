#pragma once
// Sorts a vector ascending and removes duplicates, as selection portions keep
// their elements; in parallel above 2048 elements when there is more than one
// processor. Include only from sources (it brings in the task-parallel sort).

#include <tbb/parallel_sort.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace Vy {

template <class T>
void SortUniqueElements(std::vector<T>& v)
{
    if (v.size() > 2048 && std::thread::hardware_concurrency() > 1)
        tbb::parallel_sort(v.begin(), v.end());
    else
        std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

} // namespace Vy
