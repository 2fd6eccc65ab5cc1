// Judges protocol rows against the program's built-in norms: insulation by its test voltage,
// bonds per joint, earthing devices at a 380 V network.
#pragma once

#include "documents/Protocol.h"

namespace vandrel::documents {

JudgeOutput JudgeBuiltIn(const JudgeInput& input);

}  // namespace vandrel::documents
