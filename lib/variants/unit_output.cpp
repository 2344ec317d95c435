// unit_output: fixed-width label-and-value records written to an output
// channel selected by number, the output interface of the factor
// statistics.
//
// Channel numbers: 6 and 1 are standard output, 0 and 2 standard error
// (both through the C streams, so the records keep their order with other
// output of those streams); any other number from 3 on is an open POSIX
// file descriptor that the caller owns (a FILE* that shares it must be
// flushed first); a negative number writes nothing. Each record is one line
// ending in a newline, written with a single call. Formats, as the Fortran
// edit descriptors they follow:
//   Aw      the text right-aligned in w positions, or its first w characters
//   Iw      the integer right-aligned in w positions, w asterisks if wider
//   1PDw.d  one digit, the point, d digits, then "D+ee" (or "+eee" for an
//           exponent of three digits), right-aligned in w positions, w
//           asterisks if wider
// Write errors are ignored: the records are informative only.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "variants/variants.h"

namespace supernodal {

namespace {

constexpr int LABEL_WIDTH = 40;   // A40
constexpr int INT_WIDTH = 10;     // I10
constexpr int REAL_WIDTH = 20;    // 1PD20.10
constexpr int REAL_DIGITS = 10;
constexpr int RECORD_MAX = 128;   // longest record plus newline and NUL

// Appends `len` characters of `text` right-aligned in a field of width w
// (its first w characters when longer).
int put_field(char* rec, int pos, const char* text, int len, int w)
{
    if (len > w) len = w;
    for (int i = 0; i < w - len; ++i) rec[pos++] = ' ';
    std::memcpy(rec + pos, text, static_cast<std::size_t>(len));
    return pos + len;
}

int put_stars(char* rec, int pos, int w)
{
    for (int i = 0; i < w; ++i) rec[pos++] = '*';
    return pos;
}

// Aw
int put_a(char* rec, int pos, const char* text, int w)
{
    return put_field(rec, pos, text, static_cast<int>(std::strlen(text)), w);
}

// Iw
int put_i(char* rec, int pos, long long value, int w)
{
    char buf[32];
    const int len = std::snprintf(buf, sizeof buf, "%lld", value);
    if (len > w) return put_stars(rec, pos, w);
    return put_field(rec, pos, buf, len, w);
}

// 1PDw.d
int put_1pd(char* rec, int pos, double value, int w, int d)
{
    char buf[64];
    if (!std::isfinite(value)) {
        const char* word = std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
        return put_a(rec, pos, word, w);
    }
    // Mantissa with one digit before the point, exponent as printed.
    std::snprintf(buf, sizeof buf, "%.*E", d, value);
    char* e = std::strchr(buf, 'E');
    const long exponent = std::strtol(e + 1, nullptr, 10);
    const long magnitude = exponent < 0 ? -exponent : exponent;
    const char sign = exponent < 0 ? '-' : '+';
    const int mant_len = static_cast<int>(e - buf);
    if (magnitude <= 99)
        std::snprintf(e, sizeof buf - static_cast<std::size_t>(mant_len), "D%c%02ld", sign,
                      magnitude);
    else if (magnitude <= 999)
        std::snprintf(e, sizeof buf - static_cast<std::size_t>(mant_len), "%c%03ld", sign,
                      magnitude);
    else
        return put_stars(rec, pos, w);
    const int len = static_cast<int>(std::strlen(buf));
    if (len > w) return put_stars(rec, pos, w);
    return put_field(rec, pos, buf, len, w);
}

// Writes rec[0 .. len-1] and a newline to the channel.
void emit(const int& unit, char* rec, int len)
{
    rec[len++] = '\n';
    std::FILE* stream = nullptr;
    if (unit == 6 || unit == 1) stream = stdout;
    else if (unit == 0 || unit == 2) stream = stderr;
    if (stream != nullptr) {
        std::fwrite(rec, 1, static_cast<std::size_t>(len), stream);
        return;
    }
    if (unit < 0) return;
    const char* p = rec;
    std::size_t left = static_cast<std::size_t>(len);
    while (left > 0) {
        const ssize_t done = ::write(unit, p, left);
        if (done < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += done;
        left -= static_cast<std::size_t>(done);
    }
}

}  // namespace

void unit_blank_record(const int& unit)
{
    char rec[RECORD_MAX];
    rec[0] = ' ';
    emit(unit, rec, 1);
}

void unit_label_int_record(const int& unit, const char* label, const long long& value)
{
    char rec[RECORD_MAX];
    int pos = put_a(rec, 0, label, LABEL_WIDTH);
    pos = put_i(rec, pos, value, INT_WIDTH);
    emit(unit, rec, pos);
}

void unit_label_real_record(const int& unit, const char* label, const double& value)
{
    char rec[RECORD_MAX];
    int pos = put_a(rec, 0, label, LABEL_WIDTH);
    pos = put_1pd(rec, pos, value, REAL_WIDTH, REAL_DIGITS);
    emit(unit, rec, pos);
}

}  // namespace supernodal
