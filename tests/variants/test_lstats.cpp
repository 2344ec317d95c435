// Factor statistics: the exact text of the nine records for small factor
// structures worked by hand, on each kind of output channel.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "variants/variants.h"

namespace {

// The three arrays hold 1-based start positions with one closing entry past the last item, so
// neighbouring entries differ by a size. In the second case super_start 1, 3, 5 gives two columns
// to each supernode, and sub_start 1, 4, 6 gives them 3 and 2 subscripts. lnz_start runs over
// columns, not supernodes, so it has one entry more than there are columns.
struct Structure {
    const char* name;
    int num_super;
    std::vector<int> super_start, sub_start, lnz_start;
    // Not derived from the arrays: the expected text repeats this value as given, up to
    // 2147483647, which takes all ten digits of its field.
    int temp_size;
    const char* text;  // expected output
};

// Worked by hand:
//  * diagonal of order 3: three one-column supernodes; columns of 1 value:
//    factorization 3 * (1 - 1) = 0, solves 2 * 3 * (2 - 1) = 6.
//  * order 4, supernodes {1,2} with rows 1 2 4 and {3,4} with rows 3 4:
//    columns of 3, 2, 2, 1 values, 8 nonzeros, 5 subscripts; largest by
//    nonzeros (2*3 - 2 + 1) * 2 / 2 = 5; factorization 8 + 3 + 3 + 0 = 14,
//    solves 2 * (5 + 3 + 3 + 1) = 24.
//  * no supernode: every value 0; a negative count likewise.
//  * one column of 123457 values: factorization 123457^2 - 1 =
//    15241630848, solves 2 * (2 * 123457 - 1) = 493826.
const std::vector<Structure>& structures()
{
    // Built once and kept for the whole run, so references to its elements stay valid in the
    // tests. OutputChannels picks a case by position, so a new case belongs at the end.
    static const std::vector<Structure> all = {
        {"diagonal of order 3", 3, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}, 0,
         " \n"
         "   NUMBER OF SUPERNODES               =          3\n"
         "   NUMBER OF NONZEROS IN L            =          3\n"
         "   NUMBER OF SUBSCRIPTS IN L          =          3\n"
         "   LARGEST SUPERNODE BY COLUMNS       =          1\n"
         "   LARGEST SUPERNODE BY NONZEROS      =          1\n"
         "   SIZE OF TEMPORARY WORK STORAGE     =          0\n"
         "   FACTORIZATION OPERATION COUNT      =     0.0000000000D+00\n"
         "   TRIANGULAR SOLN OPERATION COUNT    =     6.0000000000D+00\n"},
        {"two supernodes of order 4", 2, {1, 3, 5}, {1, 4, 6}, {1, 4, 6, 8, 9}, 7,
         " \n"
         "   NUMBER OF SUPERNODES               =          2\n"
         "   NUMBER OF NONZEROS IN L            =          8\n"
         "   NUMBER OF SUBSCRIPTS IN L          =          5\n"
         "   LARGEST SUPERNODE BY COLUMNS       =          2\n"
         "   LARGEST SUPERNODE BY NONZEROS      =          5\n"
         "   SIZE OF TEMPORARY WORK STORAGE     =          7\n"
         "   FACTORIZATION OPERATION COUNT      =     1.4000000000D+01\n"
         "   TRIANGULAR SOLN OPERATION COUNT    =     2.4000000000D+01\n"},
        {"no supernode", 0, {1}, {1}, {1}, 0,
         " \n"
         "   NUMBER OF SUPERNODES               =          0\n"
         "   NUMBER OF NONZEROS IN L            =          0\n"
         "   NUMBER OF SUBSCRIPTS IN L          =          0\n"
         "   LARGEST SUPERNODE BY COLUMNS       =          0\n"
         "   LARGEST SUPERNODE BY NONZEROS      =          0\n"
         "   SIZE OF TEMPORARY WORK STORAGE     =          0\n"
         "   FACTORIZATION OPERATION COUNT      =     0.0000000000D+00\n"
         "   TRIANGULAR SOLN OPERATION COUNT    =     0.0000000000D+00\n"},
        // A negative count is printed as given; no array is read before
        // its first element.
        {"negative supernode count", -1, {1}, {1}, {1}, 0,
         " \n"
         "   NUMBER OF SUPERNODES               =         -1\n"
         "   NUMBER OF NONZEROS IN L            =          0\n"
         "   NUMBER OF SUBSCRIPTS IN L          =          0\n"
         "   LARGEST SUPERNODE BY COLUMNS       =          0\n"
         "   LARGEST SUPERNODE BY NONZEROS      =          0\n"
         "   SIZE OF TEMPORARY WORK STORAGE     =          0\n"
         "   FACTORIZATION OPERATION COUNT      =     0.0000000000D+00\n"
         "   TRIANGULAR SOLN OPERATION COUNT    =     0.0000000000D+00\n"},
        {"one long column", 1, {1, 2}, {1, 123458}, {1, 123458}, 2147483647,
         " \n"
         "   NUMBER OF SUPERNODES               =          1\n"
         "   NUMBER OF NONZEROS IN L            =     123457\n"
         "   NUMBER OF SUBSCRIPTS IN L          =     123457\n"
         "   LARGEST SUPERNODE BY COLUMNS       =          1\n"
         "   LARGEST SUPERNODE BY NONZEROS      =     123457\n"
         "   SIZE OF TEMPORARY WORK STORAGE     = 2147483647\n"
         "   FACTORIZATION OPERATION COUNT      =     1.5241630848D+10\n"
         "   TRIANGULAR SOLN OPERATION COUNT    =     4.9382600000D+05\n"},
    };
    return all;
}

void write_stats(const Structure& s, int unit)
{
    // The expected text depends on how many subscripts there are, taken from sub_start (6 - 1 = 5
    // in the second case), not on their values. Only this one int lies behind the pointer, so
    // lstats must not index past it.
    const int unused_subscripts = 0;
    supernodal::lstats(s.num_super, s.super_start.data(), s.sub_start.data(),
                       &unused_subscripts, s.lnz_start.data(), s.temp_size, unit);
}

std::string stats_on_stdout(const Structure& s, int unit)
{
    // googletest allows one capture per stream at a time, so each capture has to be ended by its
    // GetCaptured call before the next one starts.
    testing::internal::CaptureStdout();
    write_stats(s, unit);
    // Pushes out whatever stdio still buffers while the redirection is in force, so that it lands
    // in the captured text.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string stats_on_stderr(const Structure& s, int unit)
{
    testing::internal::CaptureStderr();
    write_stats(s, unit);
    std::fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

// Through an open file descriptor that the caller owns.
std::string stats_on_file(const Structure& s)
{
    std::FILE* f = std::tmpfile();
    // This marker equals no expected text, so a missing temporary file shows up as a readable
    // mismatch.
    if (f == nullptr) return "<no temporary file>";
    // The unit passed is the raw descriptor number. The descriptor must still be open when lstats
    // returns, because the same stream is read back below.
    write_stats(s, fileno(f));
    // Writing moved the file offset to the end of the text; without going back to the start the
    // loop would read nothing.
    std::rewind(f);
    std::string text;
    char buf[256];
    // The expected text is longer than the 256-byte buffer, so it arrives in several pieces; a
    // count of zero ends the loop.
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);
    return text;
}

TEST(VariantStats, ExactTextOfSmallFactors)
{
    for (const Structure& s : structures()) {
        SCOPED_TRACE(s.name);
        // Whole strings are compared, so the leading blank record, the column widths and the D
        // exponents all count.
        EXPECT_EQ(stats_on_stdout(s, 6), s.text);
    }
}

TEST(VariantStats, OutputChannels)
{
    // The order 4 case has a nonzero value in every record, so a dropped or swapped number would
    // show.
    const Structure& s = structures()[1];
    // Unit 1 reaches the same stream as unit 6 in the test above, while 0 and 2 both lead to
    // standard error.
    EXPECT_EQ(stats_on_stdout(s, 1), s.text);
    EXPECT_EQ(stats_on_stderr(s, 0), s.text);
    EXPECT_EQ(stats_on_stderr(s, 2), s.text);
    EXPECT_EQ(stats_on_file(s), s.text);
    // A negative unit selects no channel.
    EXPECT_EQ(stats_on_stdout(s, -1), "");
    EXPECT_EQ(stats_on_stderr(s, -1), "");
}

}  // namespace
