// HistogramDialog ("ヒストグラム", template 193): the distribution of a list of
// values: statistics as text (minimum, maximum, mean, population standard
// deviation, median = the element at n / 2 of the sorted values), a histogram
// over an editable range with one bin per pixel column of its picture, and,
// when the caller gives colours, a colour bar over its own editable range
// whose changes go to a listener.
//
// Binning over [lo, hi] with m bins of width w = (hi - lo) / m: a value falls
// into bin trunc((v - lo) / w); a value just past either end (within 0.01 w,
// measured in bins) counts in the end bin. Ranges with hi <= lo or unreadable
// ends (read as 0), and pictures narrower than 7 pixels, count nothing; no
// value ever indexes outside the bins.
//
// The pictures are 24-bit images the dialog paints (white background, black
// axis, blue bars scaled to the largest bin, red ticks at quarters; colour
// cells outlined in black with red ticks at every odd cell), each tick with
// its value below it ("%lf" on the histogram, "%.3lf" on the colour bar) in
// a thin 10-pixel font, black on white. User-interface thread only.
#pragma once

#include "platform/image/CImage.h"
#include "platform/mfc/CDialog.h"
#include "platform/opennurbs/ON_Color.h"

#include <cstdint>
#include <memory>
#include <vector>

class HistogramDialog : public CDialog
{
public:
    enum { IDD = 193 };
    static constexpr int IDC_MAX_COUNT = 1173;
    static constexpr int IDC_RANGE_MIN = 1174;
    static constexpr int IDC_RANGE_MAX = 1175;
    static constexpr int IDC_STATISTICS = 1113;
    static constexpr int IDC_COLOR_MIN = 1176;
    static constexpr int IDC_COLOR_MAX = 1177;

    class ColorRangeListener
    {
    public:
        virtual ~ColorRangeListener() = default;
        virtual void OnColorRangeChanged(double minimum, double maximum) = 0;
    };

    // std::runtime_error "value is empty" for an empty (or null) list. The
    // list must outlive the dialog.
    HistogramDialog(const std::vector<double>* values, CWnd* parent = nullptr);

    // Colours (empty or null: no colour bar) and their listener (not owned).
    void SetColors(std::shared_ptr<std::vector<ON_Color>> colors, ColorRangeListener* listener);

    // The counts of m bins over [lo, hi].
    static std::vector<uint64_t> CountBins(const std::vector<double>& values, double lo, double hi, int m);

    // Renders the pictures at the frames' client sizes in pixels.
    void RenderHistogram(int width, int height);
    void RenderColorBar(int width, int height);

    double m_dMin = 0, m_dMax = 0, m_dMean = 0, m_dStdDev = 0, m_dMedian = 0;
    CString m_strRangeMax, m_strRangeMin, m_strColorMax, m_strColorMin, m_strStatistics;
    std::vector<uint64_t> m_bins;
    uint64_t m_nMaxCount = 0;
    double m_dColorMin = 0, m_dColorMax = 0;
    std::shared_ptr<CImage> m_histogram;
    std::shared_ptr<CImage> m_colorBar;

    // The frames' client sizes (pixels of 233 x 69 and 233 x 22 dialog units).
    int m_nHistogramWidth = 350, m_nHistogramHeight = 112;
    int m_nColorBarWidth = 350, m_nColorBarHeight = 36;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnControlChange(int nIDC) override;

private:
    const std::vector<double>* m_pValues;
    std::shared_ptr<std::vector<ON_Color>> m_colors;
    ColorRangeListener* m_pListener = nullptr;

    bool HasColors() const { return m_colors && !m_colors->empty(); }
};
