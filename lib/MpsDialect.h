// The MPS dialect of the library (internal header, shared by the MPS
// writers and the MPS reader) and the output-file conventions of the
// problem-file writers.
//
// Dialect: free-format MPS in which a row or column of a block is named
// "block:item" (the block name is the part before the first colon, the
// item name everything after it); a row without a colon is a linking row
// (the first N row without a colon is the objective), a column without a
// colon a linking slack, except the pseudo-column "Constant" that carries
// the objective constant. The writers name the objective row "obj", the
// RHS and RANGES set "rhs" and the bound set "BOUND".
//
// Output files: the name followed by the format's suffix, read up to its
// first white space, names the file (ProblemFiles.h writes it), with the
// stream's general float format at 14 significant digits.
#ifndef QUORVEX_MPSDIALECT_H
#define QUORVEX_MPSDIALECT_H

#include <ostream>
#include <sstream>
#include <string>


namespace quorvex {
namespace mps {

// ---- fixed names and keywords of the dialect ----
constexpr const char* kObjRow = "obj";          // objective row written
constexpr const char* kRhsSet = "rhs";          // RHS and RANGES set written
constexpr const char* kBoundSet = "BOUND";      // bound set written
constexpr const char* kConstant = "Constant";   // objective-constant pseudo-column
constexpr char kBlockSeparator = ':';           // between block and item name
constexpr const char* kSuffix = ".mps";         // file-name suffix
constexpr int kPrecision = 14;                  // significant digits of reals

// Full name of a block item: "block:item". Written as is: no part is cut
// or checked.
inline std::string full_name(const std::string& block, const std::string& item) {
    std::string s;
    s.reserve(block.size() + 1 + item.size());
    s += block;
    s += kBlockSeparator;
    s += item;
    return s;
}

// Splits a file name at its first colon into block and item names; false
// (and both left unchanged) when the name has no colon, i.e. names a
// linking row, a slack or the pseudo-column.
inline bool split_name(const std::string& name, std::string& block, std::string& item) {
    const std::string::size_type colon = name.find(kBlockSeparator);
    if (colon == std::string::npos) return false;
    block = name.substr(0, colon);
    item = name.substr(colon + 1);
    return true;
}

// Writes "block:item", or the plain item when block is null, without
// composing a temporary string.
inline void write_name(std::ostream& out, const std::string* block, const std::string& item) {
    if (block != nullptr) out << *block << kBlockSeparator;
    out << item;
}

}  // namespace mps

// ---- output conventions of the problem-file writers ----

// The file a writer creates for `name`: the first white-space-delimited
// token of name + suffix (leading white space skipped). "ex" gives
// "ex.mps"; "my run" gives "my", without the suffix.
inline std::string output_file_name(const char* name, const char* suffix) {
    std::istringstream in(std::string(name) + suffix);
    std::string file;
    in >> file;
    return file;
}

}  // namespace quorvex

#endif
