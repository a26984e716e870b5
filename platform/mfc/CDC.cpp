#include "platform/mfc/CDC.h"

CDC::CDC() = default;

CDC::~CDC()
{
    DeleteDC();
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    if (m_hDC)
        return FALSE;
    m_hDC = new HDC__;
    m_owned = true;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    if (!m_owned)
        return FALSE;
    delete m_hDC;
    m_hDC = nullptr;
    m_owned = false;
    return TRUE;
}

BOOL CDC::Attach(HDC hDC)
{
    if (m_hDC || !hDC)
        return FALSE;
    m_hDC = hDC;
    m_owned = false;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC hDC = m_hDC;
    m_hDC = nullptr;
    m_owned = false;
    return hDC;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    if (!m_hDC || m_hDC->window)
        return nullptr;
    CBitmap* previous = m_hDC->bitmap;
    m_hDC->bitmap = pBitmap;
    return previous;
}

CBitmap* CDC::GetCurrentBitmap() const
{
    return m_hDC ? m_hDC->bitmap : nullptr;
}

CWnd* CDC::GetWindow() const
{
    return m_hDC ? m_hDC->window : nullptr;
}

BOOL CDC::TextOut(int x, int y, const wchar_t* text, int count)
{
    if (!m_hDC || !text || count < 0)
        return FALSE;
    m_hDC->texts.push_back({x, y, std::wstring(text, static_cast<std::size_t>(count))});
    return TRUE;
}
