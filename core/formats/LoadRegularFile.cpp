/*
 * Reads a file through CFile into a buffer of exactly its length, giving only success or failure
 * without a reason. After a failure the buffer may be partly filled; an empty file succeeds with
 * an empty buffer.
 */
#include "core/formats/LoadRegularFile.h"

#include "platform/mfc/CFile.h"

#include <algorithm>
#include <limits>

namespace Vy {

bool LoadRegularFile(const wchar_t* path, std::vector<char>& bytes)
{
    try {
        CFile file;
        if (!path ||
            !file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary | CFile::regularFileOnly))
            return false;
        const ULONGLONG length = file.GetLength();
        if (length >= std::numeric_limits<size_t>::max())
            return false;
        bytes.resize(static_cast<size_t>(length));
        constexpr size_t kPiece = size_t{1} << 30;
        for (size_t done = 0; done < bytes.size();) {
            const auto piece = static_cast<UINT>(std::min(kPiece, bytes.size() - done));
            // Read may deliver less than asked, so the loop advances by what arrived and only zero
            // bytes count as failure.
            const UINT got = file.Read(bytes.data() + done, piece);
            if (got == 0)
                return false;   // the file shrank meanwhile
            done += got;
        }
        return true;
    } catch (...) {   // CFileException pointers and memory exhaustion alike
        return false;
    }
}

} // namespace Vy
