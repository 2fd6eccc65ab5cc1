// Judges protocol rows with a norm set: each row's quantity (insulation, earth, bond) against the
// norm the set gives the cell, the value taken as the cell's result text shows it.
#pragma once

#include "documents/Protocol.h"
#include "norms/Norms.h"

namespace vandrel::documents {

// The judge of a set; the set must outlive it. decoder: the read's model family.
Judge JudgeWith(const NormSet& set, ResultDecoder decoder);

// The bound as the protocol prints it, in the kind's unit: "≥ 1 МОм", "≤ 4 Ом", "300…600 В".
std::string NormBoundText(const Norm& norm);

}  // namespace vandrel::documents
