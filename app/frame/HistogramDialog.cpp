/*
 * Computes the statistics of a list of values once, in the constructor, then draws its histogram
 * and a colour scale pixel by pixel into two pictures. The range texts link controls and drawing:
 * UpdateData(TRUE) brings edits into the members, and the render methods read only the members, so
 * it has to run before a render. Each render stores the size it was given, and later edits draw
 * again at that size. The values are held by pointer and read at each histogram render, so the
 * vector must outlive the dialog.
 */
#include "app/frame/HistogramDialog.h"

#include "platform/image/CFont.h"

#include "platform/mfc/DataExchange.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <stdexcept>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A picture of the size, reused while its size stays.
std::shared_ptr<CImage> PictureOfSize(std::shared_ptr<CImage> picture, int width, int height)
{
    // A change of size makes a new 24-bit picture, so a holder of the old pointer keeps the old
    // image; at the same size the existing picture is whitened and drawn over. Null after a failed
    // Create makes the callers skip the drawing.
    if (!picture || picture->GetWidth() != width || picture->GetHeight() != height) {
        picture = std::make_shared<CImage>();
        if (!picture->Create(width, height, 24))
            return nullptr;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture->SetPixel(x, y, kWhite);
    return picture;
}

// Ignores points outside the picture, so bars and labels may run over an edge without checks of
// their own.
void Plot(CImage& picture, int x, int y, COLORREF color)
{
    if (x >= 0 && y >= 0 && x < picture.GetWidth() && y < picture.GetHeight())
        picture.SetPixel(x, y, color);
}

// A line between two points that share x or y, both ends drawn except the
// last, as GDI draws lines.
void Line(CImage& picture, int x0, int y0, int x1, int y1, COLORREF color)
{
    // Drawing upwards shifts both loop bounds by one, which keeps the start row and leaves out the
    // end row: from 87 to 82 it draws rows 83 to 87, so a bar of height 5 covers exactly 5 pixels.
    if (x0 == x1) {
        for (int y = std::min(y0, y1) + (y1 < y0 ? 1 : 0); y < std::max(y0, y1) + (y1 < y0 ? 1 : 0); ++y)
            Plot(picture, x0, y, color);
    } else {
        for (int x = std::min(x0, x1); x < std::max(x0, x1); ++x)
            Plot(picture, x, y0, color);
    }
}

// The tick labels' font: 10 pixels high, thin, the default face (null when
// the machine has no font; the labels are then left out).
std::unique_ptr<CFont> MakeLabelFont()
{
    auto font = std::make_unique<CFont>();
    if (!font->CreateFont(10, 0, 0, 0, 100, FALSE, FALSE, FALSE, 0, 0, 0, 0, 0, L""))
        return nullptr;
    return font;
}

// A label drawn as DrawText(DT_NOCLIP) draws it with the default text
// colours: its cell filled white, the glyphs black, whatever lies outside
// the picture cut off.
void DrawLabel(CImage& picture, const CFont& font, int x, int y, const wchar_t* text)
{
    const int height = font.GetCellHeight();
    std::vector<BYTE> mask;
    for (const wchar_t* c = text; *c; ++c) {
        SIZE advance{};
        // A character without a width is skipped; one whose mask cannot be drawn still moves x on,
        // so the rest of the label keeps its place.
        if (!font.GetTextExtentPoint32W(c, 1, &advance) || advance.cx <= 0)
            continue;
        if (font.DrawCharMask(*c, advance.cx, height, mask))
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < advance.cx; ++column)
                    Plot(picture, x + column, y + row,
                         mask[static_cast<size_t>(row) * static_cast<size_t>(advance.cx) + column] ? kBlack : kWhite);
        x += advance.cx;
    }
}

// Lets a half-typed range still render: "-" or an empty text reads as 0, and "1.5x" as 1.5.
double ReadNumber(const CString& text)
{
    // As _wtof: leading blanks, the longest number, 0 for none.
    return std::wcstod(text.GetString(), nullptr);
}

} // namespace

HistogramDialog::HistogramDialog(const std::vector<double>* values, CWnd* parent)
    : CDialog(IDD, parent), m_pValues(values)
{
    // Checked before anything else, since the statistics below read the first value and divide by
    // the count.
    if (!values || values->empty())
        throw std::runtime_error("value is empty");
    SetWindowText(L"ヒストグラム");
    AddControl(IDC_MAX_COUNT, L"max");
    SetControlReadOnly(IDC_MAX_COUNT);
    AddControl(IDC_RANGE_MIN, L"最小値");
    AddControl(IDC_RANGE_MAX, L"最大値");
    AddControl(IDC_STATISTICS, L"統計");
    SetControlReadOnly(IDC_STATISTICS);
    AddControl(IDC_COLOR_MIN, L"コントアー表示の色と誤差の対応 最小値");
    AddControl(IDC_COLOR_MAX, L"コントアー表示の色と誤差の対応 最大値");

    const std::vector<double>& v = *values;
    const double n = static_cast<double>(v.size());
    m_dMin = m_dMax = v.front();
    double sum = 0.0;
    for (double value : v) {
        m_dMin = std::min(m_dMin, value);
        m_dMax = std::max(m_dMax, value);
        sum += value;
    }
    m_dMean = sum / n;
    double squares = 0.0;
    for (double value : v)
        squares += (value - m_dMean) * (value - m_dMean);
    // Divides by n, not n - 1: for 1, 2, 3, 4 the mean is 2.5, the squares add up to 5 and the
    // result is the root of 1.25, about 1.118.
    m_dStdDev = std::sqrt(squares / n);
    std::vector<double> sorted = v;
    // Works on a copy, as nth_element reorders its input. For an even count this takes the upper
    // of the two middle values: 1, 2, 3, 4 gives index 2, so 3.
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(v.size() / 2), sorted.end());
    m_dMedian = sorted[v.size() / 2];

    m_strStatistics.Format(L"最小値: %lf\r\n最大値: %lf\r\n平均値: %lf\r\n標準偏差: %lf\r\n中央値: %lf", m_dMin, m_dMax,
                           m_dMean, m_dStdDev, m_dMedian);
    // The range opens on the full extent of the values. The text has six decimals, so reading it
    // back can move an end slightly past the extreme value.
    m_strRangeMin.Format(L"%lf", m_dMin);
    m_strRangeMax.Format(L"%lf", m_dMax);
}

void HistogramDialog::SetColors(std::shared_ptr<std::vector<ON_Color>> colors, ColorRangeListener* listener)
{
    // The colours are shared with the caller, while the listener is a plain pointer that must stay
    // valid as long as the colour range can be edited.
    m_colors = std::move(colors);
    m_pListener = listener;
}

// Sorts the values into m equal bins, with an empty result when m is not positive. For lo 0, hi 10
// and m 5 a bin is 2 wide: 3 gives e = 1.5 and bin 1; 10 gives e = 5 and is clamped to bin 4;
// 10.01 gives 5.005 and still counts there; 10.1 gives 5.05 and is left out.
std::vector<uint64_t> HistogramDialog::CountBins(const std::vector<double>& values, double lo, double hi, int m)
{
    std::vector<uint64_t> bins(m > 0 ? static_cast<size_t>(m) : 0, 0);
    if (m <= 0)
        return bins;
    const double w = (hi - lo) / m;
    if (!(w > 0.0) || !std::isfinite(w))
        return bins;   // an empty or reversed range counts nothing
    // A value on the range's upper end (the values' maximum, with the range
    // the dialog opens on) belongs to the last bin, and one within a
    // hundredth of a bin outside either end to the bin at that end; values
    // farther out are not in the range. Compared as doubles: a value far
    // outside would not fit an index.
    constexpr double kEndTolerance = 0.01;   // in bins
    for (double v : values) {
        const double e = (v - lo) / w;
        // NaN needs the isfinite test, because both comparisons are false for it and it would
        // reach the index conversion.
        if (!std::isfinite(e) || e < -kEndTolerance || e > m + kEndTolerance)
            continue;
        const double i = std::clamp(std::floor(e), 0.0, static_cast<double>(m - 1));
        ++bins[static_cast<size_t>(i)];
    }
    return bins;
}

void HistogramDialog::RenderHistogram(int width, int height)
{
    m_nHistogramWidth = width;
    m_nHistogramHeight = height;
    // One bin per pixel column, with a margin of 3 pixels on either side. A width of 6 or less
    // gives no bins.
    const int m = width - 6;
    m_bins = CountBins(*m_pValues, ReadNumber(m_strRangeMin), ReadNumber(m_strRangeMax), m);
    m_nMaxCount = m_bins.empty() ? 0 : *std::max_element(m_bins.begin(), m_bins.end());
    m_histogram = width > 0 && height > 0 ? PictureOfSize(m_histogram, width, height) : nullptr;
    if (m_histogram) {
        CImage& picture = *m_histogram;
        const int axis = height - 13;
        Line(picture, 3, axis, width - 3, axis, kBlack);
        // With nothing counted there are no bars, and the scale would divide by zero.
        if (m_nMaxCount > 0) {
            // At height 100 the axis is row 87. A largest count of 4 gives a scale of 22, so that
            // bin is 88 pixels high and fills rows 87 up to 0.
            const double scale = static_cast<double>(height - 12) / static_cast<double>(m_nMaxCount);
            for (size_t i = 0; i < m_bins.size(); ++i) {
                // Truncated, so small bins can vanish beside a large one: with a scale of 0.088 a
                // count of 11 gives 0 and draws nothing, while 12 gives 1 pixel.
                const int h = static_cast<int>(static_cast<double>(m_bins[i]) * scale);
                if (h != 0)
                    Line(picture, static_cast<int>(i) + 3, axis, static_cast<int>(i) + 3, axis - h, kBlue);
            }
        }
        const std::unique_ptr<CFont> font = MakeLabelFont();
        const double lo = ReadNumber(m_strRangeMin);
        const double hi = ReadNumber(m_strRangeMax);
        for (int k = 1; k <= 3 && m > 0; ++k) {
            // Ticks at a quarter, half and three quarters of the range: for m = 200 they stand at
            // x = 53, 103 and 153, and a range of 0 to 10 labels them 2.5, 5 and 7.5.
            const int x = static_cast<int>(m * k * 0.25) + 3;
            Line(picture, x, axis, x, height - 9, kRed);
            if (font) {
                CString label;
                label.Format(L"%lf", lo + (hi - lo) * k * 0.25);
                DrawLabel(picture, *font, x, height - 10, label.GetString());
            }
        }
    }
    UpdateData(FALSE);
    CString count;
    count.Format(L"%llu", static_cast<unsigned long long>(m_nMaxCount));
    // Set directly, because the count is not part of DoDataExchange and UpdateData does not carry
    // it.
    SetDlgItemText(IDC_MAX_COUNT, count);
}

void HistogramDialog::RenderColorBar(int width, int height)
{
    m_nColorBarWidth = width;
    m_nColorBarHeight = height;
    // Read before the test for colours, so the listener gets the current numbers even when no bar
    // is drawn.
    m_dColorMin = ReadNumber(m_strColorMin);
    m_dColorMax = ReadNumber(m_strColorMax);
    if (!HasColors())
        return;
    m_colorBar = width > 0 && height > 0 ? PictureOfSize(m_colorBar, width, height) : nullptr;
    if (m_colorBar) {
        CImage& picture = *m_colorBar;
        const int axis = height - 13;
        Line(picture, 3, axis, width - 3, axis, kBlack);
        const int c = static_cast<int>(m_colors->size());
        // Whole pixels per colour: a width of 206 with 16 colours gives 12 each, and the 8 pixels
        // left over stay white. With more colours than pixels q is 0 and neither blocks nor ticks
        // are drawn.
        const int q = (width - 6) / c;
        for (int j = 0; j < c && q > 0; ++j) {
            const ON_Color& color = (*m_colors)[static_cast<size_t>(j)];
            const COLORREF fill = RGB(static_cast<BYTE>(color.Red()), static_cast<BYTE>(color.Green()),
                                      static_cast<BYTE>(color.Blue()));
            const int left = j * q + 3, right = (j + 1) * q + 3;
            for (int y = 1; y < axis; ++y)
                for (int x = left; x < right; ++x)
                    Plot(picture, x, y, (x == left || x == right - 1 || y == 1 || y == axis - 1) ? kBlack : fill);
        }
        const std::unique_ptr<CFont> font = MakeLabelFont();
        // Every second boundary is marked, starting with the first. With 16 colours over -1 to 1,
        // the tick at j = 1 is labelled -0.875.
        for (int j = 1; j < c && q > 0; j += 2) {
            const int x = j * q + 3;
            Line(picture, x, axis, x, height - 9, kRed);
            if (font) {
                CString label;
                label.Format(L"%.3lf", m_dColorMin + (m_dColorMax - m_dColorMin) * j / c);
                DrawLabel(picture, *font, x, height - 10, label.GetString());
            }
        }
    }
    UpdateData(FALSE);
}

BOOL HistogramDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Rendered after the base call, once the controls exist to receive the texts and the count.
    RenderHistogram(m_nHistogramWidth, m_nHistogramHeight);
    RenderColorBar(m_nColorBarWidth, m_nColorBarHeight);
    if (!HasColors()) {
        // No colour bar: its edits are not offered.
        SetControlReadOnly(IDC_COLOR_MIN);
        SetControlReadOnly(IDC_COLOR_MAX);
    }
    return TRUE;
}

void HistogramDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_RANGE_MAX, m_strRangeMax);
    DDX_Text(pDX, IDC_RANGE_MIN, m_strRangeMin);
    DDX_Text(pDX, IDC_COLOR_MAX, m_strColorMax);
    DDX_Text(pDX, IDC_COLOR_MIN, m_strColorMin);
    DDX_Text(pDX, IDC_STATISTICS, m_strStatistics);
}

void HistogramDialog::OnControlChange(int nIDC)
{
    if (nIDC == IDC_RANGE_MIN || nIDC == IDC_RANGE_MAX) {
        UpdateData(TRUE);
        RenderHistogram(m_nHistogramWidth, m_nHistogramHeight);
    } else if (nIDC == IDC_COLOR_MIN || nIDC == IDC_COLOR_MAX) {
        UpdateData(TRUE);
        RenderColorBar(m_nColorBarWidth, m_nColorBarHeight);
        // Told after the render, which is what turns the edited texts into m_dColorMin and
        // m_dColorMax.
        if (m_pListener)
            m_pListener->OnColorRangeChanged(m_dColorMin, m_dColorMax);
    }
}
