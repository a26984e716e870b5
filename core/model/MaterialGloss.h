#pragma once
// How the program reads a material's shine (ON_Material::Shine): as its
// documents always have, 0 is the glossiest and ON_Material::MaxShine() the
// dullest, the reverse of openNURBS's and Rhino's reading. Gloss is a
// fraction that grows with the shininess (0 dull, 1 glossiest): the reading
// of GL (times 128), VRML, MTL files (Ns / 128) and Rhino's materials (shine
// / MaxShine). Every conversion between the two goes through these; both
// give 0 when MaxShine is 0.

#include "platform/opennurbs/ON_Material.h"

namespace Vy {

inline double GlossOfShine(double shine)
{
    const double max = ON_Material::MaxShine();
    return max != 0.0 ? 1.0 - shine / max : 0.0;
}

inline double ShineOfGloss(double gloss)
{
    const double max = ON_Material::MaxShine();
    return max != 0.0 ? max * (1.0 - gloss) : 0.0;
}

} // namespace Vy
