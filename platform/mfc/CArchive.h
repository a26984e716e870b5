// CArchive: MFC's binary serialisation stream over a CFile.
//
// Values are little-endian in their natural width (bool, char and BYTE one
// byte; short/WORD two; int/UINT/LONG/DWORD/float four; LONGLONG/ULONGLONG/
// double eight). wchar_t, char16_t and char32_t have no operators: a wide
// string goes to a file as 2-byte UTF-16 units, written by the caller as WORDs.
// Pointers cannot be written as bool by accident; an object pointer goes
// through WriteObject/ReadObject.
//
// Objects use MFC's persistent-object format, so documents move between this
// program and the Windows one: a null object is WORD 0; a class seen for the
// first time is WORD 0xFFFF followed by its CRuntimeClass::Store record; a
// class seen before is WORD 0x8000|index; an object seen before is WORD index.
// Classes and objects share one index space starting at 1; indices from
// 0x7FFF up are written as WORD 0x7FFF plus a DWORD (with bit 31 set for a
// class). A new object takes its index before its Serialize runs, so records
// may refer back to the object being read.
//
// Errors throw CArchiveException: a store operation on a loading archive
// (readOnly), a load operation on a storing archive (writeOnly), data that
// ends inside a value (endOfFile), and for malformed archives badIndex,
// badClass or badSchema (genericException, with its own text, for objects
// nested too deeply: see WriteObject). File errors pass through as
// CFileException. Using an archive after Close/Abort throws std::logic_error.
//
// Ownership: the archive neither owns its file nor the objects it reads; each
// object ReadObject returns belongs to the caller. If a load fails inside an
// object's Serialize, the objects created so far are not deleted (they may
// already be referenced from one another); the caller abandons them with the
// failed document. The archive itself never deletes or reuses a pointer it has
// handed out.
//
// An archive is used by one thread at a time. The destructor flushes a storing
// archive unless it was closed, aborted or opened with bNoFlushOnDelete; it
// never throws (call Close to learn about a failed flush).
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win32/WinTypes.h"

#include <bit>
#include <cstring>
#include <memory>

class CFile;
class CObject;
struct CRuntimeClass;

class CArchive
{
public:
    enum Mode : UINT
    {
        store = 0,
        load = 1,
        bNoFlushOnDelete = 2
    };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    virtual ~CArchive();   // virtual: document archives derive from it
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    CFile* GetFile() const { return m_pFile; }

    // Storing: writes the buffered bytes to the file. Loading: moves the
    // file back over the bytes read ahead, so the file position is the
    // archive's position, and empties the buffer.
    void Flush();
    void Close();   // Flush and detach from the file
    void Abort();   // detach without flushing

    // Reads up to nCount bytes; fewer only at the end of the data.
    UINT Read(void* lpBuf, UINT nCount);
    void Write(const void* lpBuf, UINT nCount);

    CArchive& operator<<(bool v) { return StoreValue(static_cast<BYTE>(v ? 1 : 0)); }
    CArchive& operator<<(char v) { return StoreValue(v); }
    CArchive& operator<<(signed char v) { return StoreValue(v); }
    CArchive& operator<<(BYTE v) { return StoreValue(v); }
    CArchive& operator<<(short v) { return StoreValue(v); }
    CArchive& operator<<(WORD v) { return StoreValue(v); }
    CArchive& operator<<(int v) { return StoreValue(v); }          // also LONG
    CArchive& operator<<(UINT v) { return StoreValue(v); }         // also DWORD
    CArchive& operator<<(LONGLONG v) { return StoreValue(v); }
    CArchive& operator<<(ULONGLONG v) { return StoreValue(v); }    // also size_t
    CArchive& operator<<(float v) { return StoreValue(v); }
    CArchive& operator<<(double v) { return StoreValue(v); }
    CArchive& operator<<(wchar_t) = delete;
    CArchive& operator<<(char16_t) = delete;
    CArchive& operator<<(char32_t) = delete;
    CArchive& operator<<(const void*) = delete;

    CArchive& operator>>(bool& v)
    {
        BYTE b = 0;
        LoadValue(b);
        v = b != 0;
        return *this;
    }
    CArchive& operator>>(char& v) { return LoadValue(v); }
    CArchive& operator>>(signed char& v) { return LoadValue(v); }
    CArchive& operator>>(BYTE& v) { return LoadValue(v); }
    CArchive& operator>>(short& v) { return LoadValue(v); }
    CArchive& operator>>(WORD& v) { return LoadValue(v); }
    CArchive& operator>>(int& v) { return LoadValue(v); }
    CArchive& operator>>(UINT& v) { return LoadValue(v); }
    CArchive& operator>>(LONGLONG& v) { return LoadValue(v); }
    CArchive& operator>>(ULONGLONG& v) { return LoadValue(v); }
    CArchive& operator>>(float& v) { return LoadValue(v); }
    CArchive& operator>>(double& v) { return LoadValue(v); }

    // Object persistence (see the format above). ReadObject checks that the
    // object's class derives from pClassRefRequested (when not null).
    //
    // Objects are written and read depth first: an object's record holds the
    // records of the new objects it refers to, each one nesting level deeper.
    // Writing refuses to nest deeper than kMaxObjectNesting, a depth that a
    // reader on a thread with the system's default stack (8 MiB) reads with
    // room to spare (the model's records took 26000 to 36000 levels there),
    // so that every file written can be read again; reading and writing both
    // refuse to go on when the thread's stack is nearly used up. Each refusal
    // is CArchiveException genericException with the reason in its text
    // (kNestingTooDeepText).
    static constexpr UINT kMaxObjectNesting = 20000;
    void WriteObject(const CObject* pOb);
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    void WriteClass(const CRuntimeClass* pClassRef);
    // Reads a class tag. With pObTag, an object tag is returned there (and
    // the result is null); without it, an object tag throws badIndex. With
    // pSchema the stored schema is returned there, otherwise it becomes the
    // object schema.
    CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr, UINT* pSchema = nullptr,
                             DWORD* pObTag = nullptr);
    void SerializeClass(const CRuntimeClass* pClassRef);
    // Gives an object the next index without writing or reading it.
    void MapObject(const CObject* pOb);

    // Schema of the object being read; a second call in the same Serialize
    // returns (UINT)-1.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // MFC's count: WORD below 0xFFFF, else 0xFFFF + DWORD below 0xFFFFFFFF,
    // else 0xFFFF + 0xFFFFFFFF + 64-bit value. The read value is not checked:
    // callers bound it before allocating.
    void WriteCount(DWORD_PTR dwCount);
    DWORD_PTR ReadCount();

    CString m_strFileName;

private:
    struct ObjectMaps;

    static_assert(std::endian::native == std::endian::little, "values are written in memory order");

    template <class T>
    CArchive& StoreValue(T v)
    {
        if (!IsStoring())
            ThrowWrongDirection();
        if (m_lim - m_cur >= sizeof(T))
        {
            std::memcpy(m_buf + m_cur, &v, sizeof(T));
            m_cur += sizeof(T);
        }
        else
            Write(&v, sizeof(T));
        return *this;
    }

    template <class T>
    CArchive& LoadValue(T& v)
    {
        if (IsStoring())
            ThrowWrongDirection();
        if (m_lim - m_cur >= sizeof(T))
        {
            std::memcpy(&v, m_buf + m_cur, sizeof(T));
            m_cur += sizeof(T);
        }
        else
            LoadSlow(&v, sizeof(T));
        return *this;
    }

    [[noreturn]] void ThrowWrongDirection() const;
    [[noreturn]] void ThrowNestingTooDeep() const;
    void LoadSlow(void* out, UINT size);
    void RequireFile() const;
    ObjectMaps& Maps();
    DWORD NextIndex();
    void WriteIndexTag(DWORD index, DWORD classBit);

    CFile* m_pFile;
    UINT m_nMode;
    std::unique_ptr<BYTE[]> m_ownBuffer;
    BYTE* m_buf = nullptr;
    UINT m_bufSize = 0;
    UINT m_cur = 0;   // next byte to read or write
    UINT m_lim = 0;   // storing: buffer size; loading: end of the read-ahead
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    UINT m_nNesting = 0;   // object records being written or read inside one another
    std::unique_ptr<ObjectMaps> m_maps;
};

CArchive& operator<<(CArchive& ar, const CObject* pOb);
CArchive& operator>>(CArchive& ar, CObject*& pOb);
