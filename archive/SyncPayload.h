// What a read carries to and from the laboratory's server besides its own columns: its object
// names and cells, and the verdicts it was judged with together with copies of their norms. Each
// goes packed in one value of the read's row on the server, so that a read of 10,000 cells is one
// row there, not 10,000: the server's cost per row, not the network, was what set the pace.
//
// The verdict rows are carried as the local archive keeps them (the words of its verdict tables),
// so a downloaded read shows exactly the verdicts it was judged with on the laptop that read it.
//
// Packed values come from the server, so unpacking checks every length and count; a value that
// does not unpack is refused whole. Numbers are big-endian, floating-point values their IEEE 754
// bits, so nothing depends on the machine or the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::sync {

struct ObjectRow {
  int Object = 0;
  std::string Name;  // code page 1251
  bool operator==(const ObjectRow&) const = default;
};

struct CellRow {
  int Object = 0;
  int Cell = 0;
  std::string Name;    // code page 1251
  std::string Record;  // the record's text as stored
  bool operator==(const CellRow&) const = default;
};

// A read's object names and cells.
struct ReadCells {
  std::vector<ObjectRow> Objects;
  std::vector<CellRow> Cells;
  bool operator==(const ReadCells&) const = default;
};

// A copy of a norm a read's cells were judged by, numbered within the read.
struct NormRow {
  int64_t Number = 0;
  std::string Id, Quantity, Bound;
  double Low = 0, High = 0;
  std::string Condition;
  double Volts = 0;
  std::string Title, Source;  // UTF-8
  bool operator==(const NormRow&) const = default;
};

// The verdict of one quantity (item) of a cell; Norm is the number of its NormRow, or none.
struct VerdictRow {
  int Object = 0;
  int Cell = 0;
  int Item = 0;
  std::string Quantity;
  double Value = 0;
  std::string ValueBound, Verdict;
  std::optional<int64_t> Norm;
  bool operator==(const VerdictRow&) const = default;
};

// A read's verdicts and the norms they were judged by.
struct ReadVerdicts {
  std::vector<NormRow> Norms;
  std::vector<VerdictRow> Verdicts;
  bool operator==(const ReadVerdicts&) const = default;
};

std::string PackCells(const ReadCells& cells);
std::string PackVerdicts(const ReadVerdicts& verdicts);
// The same of a part of a read's norms and verdicts, without copying them.
std::string PackVerdicts(std::span<const NormRow> norms, std::span<const VerdictRow> verdicts);

// Nothing when the value is not a packed value of this kind (cut short, a count larger than its
// bytes, bytes left over, an unknown format).
std::optional<ReadCells> UnpackCells(std::string_view packed);
std::optional<ReadVerdicts> UnpackVerdicts(std::string_view packed);

// The first verdict row of a packed value for that object, cell and item, found without
// unpacking the others; nothing when there is none or the value does not unpack up to it.
std::optional<VerdictRow> FindVerdict(std::string_view packed, int object, int cell, int item);

}  // namespace vandrel::sync
