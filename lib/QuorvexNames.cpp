// Names of blocks, variables and constraints.
//
// The object keeps three optional name arrays (null when absent), always in
// the numbering before any conversion to the standard form: blockNames (one
// per block), varNames (each block's variables, then the linking slacks)
// and consNames (each block's rows, then the linking rows). Variable and
// constraint names are local to their block; a full name is the block name,
// ":" and the local name, cut at its first white-space character. Linking
// items keep plain names. After a conversion the counts before it come from
// the StdForm record and origBlockVars / origBlockCons.
//
// Failures: allocation failures pass to the caller, except in set_names with
// copy true, which releases the whole content of the object instead.
#include <exception>
#include <memory>
#include <string>

#include "Quorvex.h"

namespace {

// Number of variables before the conversion.
int vars_before(const Quorvex& P) { return P.stdForm ? P.stdForm->nOrig : P.numVars; }

// Number of constraints before the conversion, removed ones included.
int cons_before(const Quorvex& P) {
    if (P.stdForm == nullptr) return P.numCons;
    const int removed =
        P.stdForm->removedCons ? static_cast<int>(P.stdForm->removedCons->size()) : 0;
    return P.numCons + removed;
}

// Column and row counts of block b before the conversion.
int block_vars(const Quorvex& P, int b) {
    const int nb = P.sameN ? 0 : b;
    if (P.stdForm != nullptr && P.origBlockVars != nullptr) return P.origBlockVars[nb];
    return P.N[nb].n;
}

int block_cons(const Quorvex& P, int b) {
    const int nb = P.sameN ? 0 : b;
    if (P.stdForm != nullptr && P.origBlockCons != nullptr) return P.origBlockCons[nb];
    return P.N[nb].m;
}

// A name is one word: it ends before its first white-space character.
std::string first_word(const std::string& s) { return s.substr(0, s.find_first_of(" \t\n\r\f\v")); }

// copy false: the object takes over the given array.
void adopt(std::string*& held, std::string* given) {
    if (given == nullptr || given == held) return;
    delete[] held;
    held = given;
}

// copy true: the object holds a copy of the first count entries.
void copy_in(std::string*& held, const std::string* given, int count) {
    if (given == nullptr || given == held) return;
    std::unique_ptr<std::string[]> fresh(new std::string[count > 0 ? count : 0]);
    for (int i = 0; i < count; ++i) fresh[i] = given[i];
    delete[] held;
    held = fresh.release();
}

// Default names: per block "<item>1", "<item>2", ..., restarting in every
// block, then "<linked>1", "<linked>2", ... in the remaining entries.
std::string* default_names(const Quorvex& P, int count, int (*per_block)(const Quorvex&, int),
                           const char* item, const char* linked) {
    std::unique_ptr<std::string[]> names(new std::string[count > 0 ? count : 0]);
    int pos = 0;
    for (int b = 0; b < P.numBlocks; ++b) {
        const int nb = per_block(P, b);
        for (int i = 0; i < nb && pos < count; ++i) names[pos++] = item + std::to_string(i + 1);
    }
    for (int r = 0; pos < count; ++r) names[pos++] = linked + std::to_string(r + 1);
    return names.release();
}

// Full names: block entries prefixed by their block name, the rest copied.
std::string* full_names(const Quorvex& P, const std::string* local, int count,
                        int (*per_block)(const Quorvex&, int)) {
    std::unique_ptr<std::string[]> out(new std::string[count > 0 ? count : 0]);
    int e = 0;
    for (int b = 0; b < P.numBlocks; ++b) {
        const int nb = per_block(P, b);
        for (int i = 0; i < nb && e + i < count; ++i)
            out[e + i] = first_word(P.blockNames[b] + ":" + local[e + i]);
        e += nb;
    }
    for (int i = e; i < count; ++i) out[i] = local[i];
    return out.release();
}

}  // namespace

void Quorvex::set_names(std::string* blocks, std::string* vars, std::string* cons, bool copy) {
    if (!copy) {
        adopt(blockNames, blocks);
        adopt(varNames, vars);
        adopt(consNames, cons);
        return;
    }
    try {
        copy_in(blockNames, blocks, numBlocks);
        copy_in(varNames, vars, vars_before(*this));
        copy_in(consNames, cons, cons_before(*this));
    } catch (const std::exception&) {
        // Out of memory while copying: give up the whole content.
        free_memory();
    }
}

void Quorvex::get_names(const std::string*& blocks, const std::string*& vars,
                        const std::string*& cons) const {
    blocks = blockNames;
    vars = varNames;
    cons = consNames;
}

void Quorvex::create_names() {
    if (blockNames == nullptr) {
        std::unique_ptr<std::string[]> names(new std::string[numBlocks > 0 ? numBlocks : 0]);
        for (int b = 0; b < numBlocks; ++b) names[b] = "Block" + std::to_string(b + 1);
        blockNames = names.release();
    }
    if (varNames == nullptr)
        varNames = default_names(*this, vars_before(*this), block_vars, "Var", "Slack");
    if (consNames == nullptr)
        consNames = default_names(*this, cons_before(*this), block_cons, "Cons", "LinkCons");
}

std::string* Quorvex::get_full_var_names() {
    create_names();
    return full_names(*this, varNames, vars_before(*this), block_vars);
}

std::string* Quorvex::get_full_cons_names() {
    create_names();
    return full_names(*this, consNames, cons_before(*this), block_cons);
}
