/*
 * Moves bytes between a CFile and a buffer, and on top of that stores and restores graphs of
 * objects. Classes and objects share one sequence of index numbers; the first occurrence is
 * written in full, later ones as a tag with the index. The reader gives out numbers in the same
 * order as the writer, so both sides must make the same calls in the same order. Close flushes and
 * detaches the file, Abort detaches without flushing.
 */
#include "platform/mfc/CArchive.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CObject.h"

#include <algorithm>
#include <cstdint>
#include <pthread.h>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr DWORD kBigClassTag = 0x80000000u;
// As a tag, this announces that the real tag follows as a DWORD, so no short object index may have
// this value.
constexpr WORD kBigObjectTag = 0x7FFF;
// Keeps every index clear of bit 31, which marks a class in the long tag.
constexpr DWORD kMaxMapCount = 0x3FFFFFFE;
constexpr UINT kNotSerializable = 0xFFFF;

// Stack that must stay free below a ReadObject call for the Serialize code
// that runs under it; deeper nesting (only a malformed or hostile archive
// nests objects this deep) is refused instead of overflowing the stack.
constexpr std::uintptr_t kStackReserve = 256 * 1024;

// Computed once per thread. The stack grows downwards, so the limit lies kStackReserve above its
// lowest address. Zero means the bounds could not be found and turns the check off.
std::uintptr_t ThreadStackLimit()
{
    thread_local const std::uintptr_t limit = [] {
        std::uintptr_t low = 0;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0)
        {
            void* addr = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0)
                low = reinterpret_cast<std::uintptr_t>(addr);
            pthread_attr_destroy(&attr);
        }
        return low == 0 ? 0 : low + kStackReserve;
    }();
    return limit;
}

// One more object record inside the one being written or read, for as long
// as it lasts.
struct NestingScope
{
    explicit NestingScope(UINT& depth) : depth(depth) { ++depth; }
    ~NestingScope() { --depth; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
    UINT& depth;
};

bool StackNearlyExhausted()
{
    // The address of a local variable stands in for the current stack pointer.
    char probe = 0;
    const auto here = reinterpret_cast<std::uintptr_t>(&probe);
    const std::uintptr_t limit = ThreadStackLimit();
    return limit != 0 && here < limit;
}

} // namespace

struct CArchive::ObjectMaps
{
    struct LoadSlot
    {
        CRuntimeClass* cls;   // exactly one of the two is set, except slot 0
        CObject* obj;
    };

    // Storing: index of every class and object written so far.
    std::unordered_map<const void*, DWORD> stored;
    // Starts at 1 because 0 is the null object's tag; this matches the loading table, which starts
    // with slot 0 taken.
    DWORD nextStoreIndex = 1;
    // Loading: what each index names; slot 0 is the null object.
    std::vector<LoadSlot> loaded{LoadSlot{nullptr, nullptr}};
    // Loading: stored schemas of versionable classes that differ from the
    // class's own schema.
    std::unordered_map<const CRuntimeClass*, UINT> schemas;
};

// A buffer passed in stays the caller's and must hold nBufSize bytes for as long as the archive
// uses it. When storing, m_lim is the end of the buffer; when loading, it is the end of the bytes
// read so far, hence 0 at first.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf) : m_pFile(pFile), m_nMode(nMode)
{
    if (!pFile)
        throw std::invalid_argument("CArchive: no file");
    if (nBufSize <= 0)
        throw std::invalid_argument("CArchive: the buffer size must be positive");
    if (lpBuf)
        m_buf = static_cast<BYTE*>(lpBuf);
    else
    {
        m_ownBuffer = std::make_unique<BYTE[]>(static_cast<size_t>(nBufSize));
        m_buf = m_ownBuffer.get();
    }
    m_bufSize = static_cast<UINT>(nBufSize);
    m_lim = IsStoring() ? m_bufSize : 0;
    m_strFileName = pFile->GetFilePath();
}

CArchive::~CArchive()
{
    if (m_pFile && !(m_nMode & bNoFlushOnDelete))
    {
        try
        {
            Close();
        }
        catch (...)
        {
            // A destructor cannot report; Close() is the checked way.
        }
    }
    // Detaches the file even when Close threw or bNoFlushOnDelete skipped it; in the latter case
    // buffered output is dropped.
    Abort();
}

void CArchive::ThrowWrongDirection() const
{
    AfxThrowArchiveException(IsStoring() ? CArchiveException::writeOnly : CArchiveException::readOnly,
                             m_strFileName);
}

void CArchive::RequireFile() const
{
    if (!m_pFile)
        throw std::logic_error("CArchive: used after Close or Abort");
}

void CArchive::Flush()
{
    if (!m_pFile)
        return;
    if (IsLoading())
    {
        // Gives unread bytes back to the file: with 4096 bytes buffered and 100 consumed, the
        // position moves back by 3996, to just behind what the archive's user has read.
        if (m_lim != m_cur)
            m_pFile->Seek(-static_cast<LONGLONG>(m_lim - m_cur), CFile::current);
        m_cur = m_lim = 0;
    }
    else if (m_cur != 0)
    {
        // Emptied first: a failed write is reported once, not again by a
        // later flush.
        const UINT n = m_cur;
        m_cur = 0;
        m_pFile->Write(m_buf, n);
    }
}

void CArchive::Close()
{
    Flush();
    Abort();
}

void CArchive::Abort()
{
    m_pFile = nullptr;
    m_cur = m_lim = 0;
}

// Returns fewer bytes than asked for only when the file does. With a 4096-byte buffer holding 100
// unread bytes, a request for 5000 copies those 100 and reads the other 4900 straight from the
// file.
UINT CArchive::Read(void* lpBuf, UINT nCount)
{
    if (IsStoring())
        ThrowWrongDirection();
    RequireFile();
    auto* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nCount)
    {
        if (m_cur == m_lim)
        {
            const UINT rest = nCount - done;
            if (rest >= m_bufSize)
                return done + m_pFile->Read(out + done, rest);   // large reads bypass the buffer
            m_cur = 0;
            m_lim = m_pFile->Read(m_buf, m_bufSize);
            if (m_lim == 0)
                break;
        }
        const UINT n = std::min(m_lim - m_cur, nCount - done);
        std::memcpy(out + done, m_buf + m_cur, n);
        m_cur += n;
        done += n;
    }
    return done;
}

// Turns a short read into an endOfFile exception, for values that must be complete.
void CArchive::LoadSlow(void* out, UINT size)
{
    if (Read(out, size) != size)
        AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
}

void CArchive::Write(const void* lpBuf, UINT nCount)
{
    if (!IsStoring())
        ThrowWrongDirection();
    RequireFile();
    // Comparing with the free space avoids the overflow that m_cur + nCount could have. Data that
    // fills the buffer exactly stays there until a later flush.
    if (m_lim - m_cur >= nCount)
    {
        if (nCount != 0)
            std::memcpy(m_buf + m_cur, lpBuf, nCount);
        m_cur += nCount;
        return;
    }
    // Earlier bytes must reach the file before a direct write, or the order would change. With
    // 4000 of 4096 bytes used, a 200-byte write flushes the 4000 and starts the buffer anew.
    Flush();
    if (nCount >= m_bufSize)
        m_pFile->Write(lpBuf, nCount);   // large writes bypass the buffer
    else
    {
        std::memcpy(m_buf, lpBuf, nCount);
        m_cur = nCount;
    }
}

CArchive::ObjectMaps& CArchive::Maps()
{
    if (!m_maps)
        m_maps = std::make_unique<ObjectMaps>();
    return *m_maps;
}

// When storing, this takes the next number. When loading, it only checks the limit and returns the
// number; the caller takes it by appending to the loaded table.
DWORD CArchive::NextIndex()
{
    ObjectMaps& maps = Maps();
    const DWORD count = IsStoring() ? maps.nextStoreIndex : static_cast<DWORD>(maps.loaded.size());
    if (count >= kMaxMapCount)
        AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
    if (IsStoring())
        ++maps.nextStoreIndex;
    return count;
}

// Class index 5 becomes the word 0x8005, object index 5 the word 0x0005. Index 0x7FFF no longer
// fits: the word 0x7FFF is followed by the DWORD 0x00007FFF, or 0x80007FFF for a class. The
// largest short class tag is thus 0xFFFE, which never collides with kNewClassTag.
void CArchive::WriteIndexTag(DWORD index, DWORD classBit)
{
    if (index < kBigObjectTag)
        *this << static_cast<WORD>((classBit ? kClassTag : 0) | index);
    else
        *this << kBigObjectTag << static_cast<DWORD>(classBit | index);
}

// Gives an object a number without writing or reading a record, so that later references to it
// resolve. Both directions must call it at the same point to keep the numbering equal.
void CArchive::MapObject(const CObject* pOb)
{
    ObjectMaps& maps = Maps();
    if (!pOb)
        return;
    const DWORD index = NextIndex();
    if (IsStoring())
        maps.stored[pOb] = index;
    else
        maps.loaded.push_back({nullptr, const_cast<CObject*>(pOb)});
}

// Objects are recognised by address, so one that has been written must stay alive while the
// archive is storing; another object at the same address would be written as a reference to it.
void CArchive::WriteObject(const CObject* pOb)
{
    if (!IsStoring())
        ThrowWrongDirection();
    ObjectMaps& maps = Maps();
    if (!pOb)
    {
        *this << kNullTag;
        return;
    }
    if (const auto it = maps.stored.find(pOb); it != maps.stored.end())
    {
        WriteIndexTag(it->second, 0);
        return;
    }
    if (m_nNesting >= kMaxObjectNesting || StackNearlyExhausted())
        ThrowNestingTooDeep();
    WriteClass(pOb->GetRuntimeClass());
    // Numbered after its class and before Serialize, so a cycle back to this object writes a
    // reference instead of recursing. In a fresh archive the class gets 1 and the object 2; a
    // second object of that class writes 0x8001 and gets 3.
    maps.stored[pOb] = NextIndex();
    const NestingScope nested(m_nNesting);
    const_cast<CObject*>(pOb)->Serialize(*this);
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef)
{
    if (!IsStoring())
        ThrowWrongDirection();
    // A class without IMPLEMENT_SERIAL could not be read back.
    if (!pClassRef || pClassRef->m_wSchema == kNotSerializable)
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    ObjectMaps& maps = Maps();
    if (const auto it = maps.stored.find(pClassRef); it != maps.stored.end())
    {
        WriteIndexTag(it->second, kBigClassTag);
        return;
    }
    *this << kNewClassTag;
    pClassRef->Store(*this);
    maps.stored[pClassRef] = NextIndex();
}

// Reads one tag. A class tag yields the class, an object tag yields null with the index left in
// pObTag for ReadObject to resolve.
CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag)
{
    if (!IsLoading())
        ThrowWrongDirection();
    ObjectMaps& maps = Maps();

    WORD wTag = 0;
    DWORD obTag = 0;
    *this >> wTag;
    if (wTag == kBigObjectTag)
        *this >> obTag;
    else
        obTag = (static_cast<DWORD>(wTag & kClassTag) << 16) | (wTag & ~kClassTag & 0xFFFFu);

    if (!(obTag & kBigClassTag))
    {
        if (!pObTag)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        *pObTag = obTag;
        return nullptr;
    }

    CRuntimeClass* pClassRef = nullptr;
    UINT nSchema = 0;
    if (wTag == kNewClassTag)
    {
        pClassRef = CRuntimeClass::Load(*this, &nSchema);
        if (!pClassRef || pClassRef->m_wSchema == kNotSerializable)
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        // A versionable class accepts another schema, which is remembered because later references
        // carry only the index. If the class has schema 3 and the archive 2, every later reference
        // reports 2 as well.
        if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema)
        {
            if (!(pClassRef->m_wSchema & VERSIONABLE_SCHEMA))
                AfxThrowArchiveException(CArchiveException::badSchema, m_strFileName);
            maps.schemas[pClassRef] = nSchema;
        }
        // Called for its limit check; the append below is what takes the index.
        NextIndex();
        maps.loaded.push_back({pClassRef, nullptr});
    }
    else
    {
        const DWORD index = obTag & ~kBigClassTag;
        // The index comes from the file: slot 0, a number not yet given out and a slot holding an
        // object are all refused.
        if (index == 0 || index >= maps.loaded.size() || !maps.loaded[index].cls)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        pClassRef = maps.loaded[index].cls;
        const auto it = maps.schemas.find(pClassRef);
        nSchema = it != maps.schemas.end() ? it->second : (pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA);
    }

    if (pClassRefRequested && !pClassRef->IsDerivedFrom(pClassRefRequested))
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);

    // ReadObject passes pSchema, so the enclosing object's m_nObjectSchema is still intact when it
    // is saved there.
    if (pSchema)
        *pSchema = nSchema;
    else
        m_nObjectSchema = nSchema;
    if (pObTag)
        *pObTag = obTag;
    return pClassRef;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    if (!IsLoading())
        ThrowWrongDirection();
    UINT nSchema = 0;
    DWORD obTag = 0;
    CRuntimeClass* pClassRef = ReadClass(pClassRefRequested, &nSchema, &obTag);
    ObjectMaps& maps = Maps();

    if (!pClassRef)
    {
        // Index 0 passes and gives the null object; a slot that holds a class is refused.
        if (obTag >= maps.loaded.size() || maps.loaded[obTag].cls)
            AfxThrowArchiveException(CArchiveException::badIndex, m_strFileName);
        CObject* pOb = maps.loaded[obTag].obj;
        if (pOb && pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
            AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
        return pOb;
    }

    if (StackNearlyExhausted())
        ThrowNestingTooDeep();
    CObject* pOb = pClassRef->CreateObject();
    if (!pOb)
        AfxThrowArchiveException(CArchiveException::badClass, m_strFileName);
    try
    {
        // Listed before Serialize so that references back to this object from its own contents
        // resolve.
        NextIndex();
        maps.loaded.push_back({nullptr, pOb});
    }
    catch (...)
    {
        delete pOb;   // nobody has seen it yet
        throw;
    }

    // The schema belongs to this object's Serialize only; nested objects set
    // and restore their own.
    struct SchemaScope
    {
        UINT& current;
        UINT saved;
        ~SchemaScope() { current = saved; }
    } scope{m_nObjectSchema, m_nObjectSchema};
    m_nObjectSchema = nSchema;
    const NestingScope nested(m_nNesting);
    pOb->Serialize(*this);
    return pOb;
}

void CArchive::ThrowNestingTooDeep() const
{
    throw CArchiveException(CArchiveException::genericException, m_strFileName, kNestingTooDeepText);
}

void CArchive::SerializeClass(const CRuntimeClass* pClassRef)
{
    if (IsStoring())
        WriteClass(pClassRef);
    else
        ReadClass(pClassRef);
}

// The schema can be taken once: a further call returns UINT(-1) until another one is set.
UINT CArchive::GetObjectSchema()
{
    const UINT schema = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return schema;
}

// Small counts take two bytes; an all-ones value announces the next wider field. 65534 is written
// as one word, 70000 as 0xFFFF and a DWORD, six bytes in all.
void CArchive::WriteCount(DWORD_PTR dwCount)
{
    if (dwCount < 0xFFFFu)
    {
        *this << static_cast<WORD>(dwCount);
        return;
    }
    *this << static_cast<WORD>(0xFFFFu);
    if (dwCount < 0xFFFFFFFFu)
    {
        *this << static_cast<DWORD>(dwCount);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFFu) << static_cast<ULONGLONG>(dwCount);
}

DWORD_PTR CArchive::ReadCount()
{
    WORD wCount = 0;
    *this >> wCount;
    if (wCount != 0xFFFFu)
        return wCount;
    DWORD dwCount = 0;
    *this >> dwCount;
    if (dwCount != 0xFFFFFFFFu)
        return dwCount;
    ULONGLONG qwCount = 0;
    *this >> qwCount;
    return static_cast<DWORD_PTR>(qwCount);
}

CArchive& operator<<(CArchive& ar, const CObject* pOb)
{
    ar.WriteObject(pOb);
    return ar;
}

CArchive& operator>>(CArchive& ar, CObject*& pOb)
{
    // A null class request accepts an object of any class.
    pOb = ar.ReadObject(nullptr);
    return ar;
}
