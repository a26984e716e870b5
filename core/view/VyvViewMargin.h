// The view's fixed margins and least depths, fitted to small models.
#pragma once

namespace Vy {

// A fixed margin or least depth, a length meant for models of a few units
// and more, cut in proportion for a model whose largest extent is below two
// units (a part drawn in metres is a few thousandths wide): the fixed length
// shrank it to a dot when fitted, or put the near plane behind it. A model
// without extent keeps the fixed length.
inline double MarginForExtent(double margin, double extent)
{
    return extent > 0.0 && extent < 2.0 ? margin * extent * 0.5 : margin;
}

// The margin around a fitted model: the fixed length as the share it is of a
// model two units wide, at every size, so that a model and the same model
// scaled are fitted alike (a fixed length is a wider frame round a small
// model than round a large one). A model without extent keeps the fixed
// length.
inline double FitMarginForExtent(double margin, double extent)
{
    return extent > 0.0 ? margin * extent * 0.5 : margin;
}

} // namespace Vy
