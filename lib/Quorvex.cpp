// Lifecycle of the problem object: initial values, option defaults and the
// release of everything it owns.
#include "ArrayUtil.h"
#include "Quorvex.h"

using quorvex::release;
using quorvex::destroy;

Quorvex::Quorvex() {
    // Set here and not in initialize(), so a later call of initialize() leaves fobj as it is;
    // free_memory() does not touch it either.
    fobj = nullptr;
    initialize();
}

Quorvex::~Quorvex() { free_memory(); }

// Overwrites every pointer below without freeing it, so on an object that already holds arrays
// free_memory() must run first. The null pointers and zero counts set here are what lets the
// destructor run on an object that was never filled.
void Quorvex::initialize() {
    // problem side
    numBlocks = numBlockCons = numBlockVars = numCons = numVars = numLinkCons = 0;
    varOffset = consOffset = nullptr;
    c = q = l = u = lhs = rhs = nullptr;
    sameN = sameL = false;
    N = L = nullptr;
    A = D = Theta0 = nullptr;
    userData = nullptr;
    primal_obj = dual_obj = 0.0;
    grad = hess = nullptr;
    // Together with typeobj LINEAR below, this makes require_problem ask only for u, rhs and c; q,
    // l and lhs may then stay null.
    instdForm = true;
    blockNames = varNames = consNames = nullptr;
    typeobj = LINEAR;
    stdForm = nullptr;
    constantFObj = 0.0;
    origBlockVars = origBlockCons = nullptr;
    chol_solver = SPRSBLKLLT;
    initialized = true;
    keepStdForm = false;
    // While false, free_memory() leaves N and L alone. Code that allocates the blocks on the
    // object's behalf has to set it, or they outlive the object.
    ownsBlocks = false;

    num_free = num_not_free = num_free_reg = num_split = 0;
    is_free = nullptr;
    free_list = not_free_list = free_reg_list = nullptr;
    split_plus = split_minus = nullptr;

    // options
    inf = 1e128;
    optim_gap = 1e-6;
    optim_pfeas = 1e-6;
    optim_dfeas = 1e-6;
    maxiter = 200;
    output_freq = 1;
    output = SCREEN;
    // Negative only as a starting value: set_defaults_minimize() replaces it by a tolerance that
    // depends on typeobj.
    init_pcgtol = -1.0;
    min_pcgtol = 1e-8;
    red_pcgtol = 0.95;
    m_pw_prec = 1;
    show_specrad = false;
    show_princ_angles = false;
    gap_changeChol = 0.0;
    zero_pivots = 2147483647;
    show_zero_pivots = false;
    stop_if_PCG_fails = false;
    it_Theta0PWRS = 3;
    type_comp_angle = LINEARCOMB;
    type_comp_dy = CHOL_PWRS_PCG;
    type_direction = AUTOMATIC;
    type_start_point = SIMPLE;
    type_reg = NO_REG;
    factor_reg = 1e-6;
    rho = 0.995;
    sigma = 0.1;
    threshold_angle = 0.098175;
    threshold_specrad = 0.95;
    deactivateLnk = true;
    freevars = REGULARIZE;
    threads = 1;
    scale_data = true;
    fit_start = true;

    // solver side
    x = y = z = w = s = nullptr;
    rb = rc = rxz = rsw = dxdz = dsdw = nullptr;
    dx = dz = dw = dy = nullptr;
    Theta = nullptr;
    Ax = Aty = r = rhsdy = rhspcg = nullptr;
    col_work1 = col_work2 = row_work1 = row_work2 = nullptr;
    pcg_r = pcg_z = pcg_p = nullptr;
    ritz_alpha = ritz_beta = nullptr;
    epsmach = 0.0;
    pcg_tol = 0.0;
    CGit = CGit_total = IPit = 0;
    specrad = -1.0;
    compute_ritz = false;
    zero_pivots_found = 0;
    announce_fullchol = false;
    pcg_failed = false;
    num_prec_switches = 0;
    current_comp_dy = CHOL_PWRS_PCG;
    current_direction = NEWTON;
    normb = normc = 0.0;
    p_infeas = d_infeas = 0.0;
    alphaP = alphaD = 0.0;
    gap = 0.0;
    mu = mu0 = 0.0;
    psi = 0.0;
    qreg = 0.0;
    princ_cos = princ_angle = -1.0;
    blocks_factorized = false;
    threads_used = 1;
    wall_time = -1.0;
    num_active_lnk = num_inactive_lnk = num_inactive_lnk_ub = 0;
    active_lnk = nullptr;
    active_lnk_list = inactive_lnk_list = nullptr;
    // Must be zero whenever backup_lnk is null, because free_backup_lnk() indexes the array up to
    // this count.
    num_backup_lnk = cap_backup_lnk = 0;
    backup_lnk = nullptr;
    num_ub = num_no_ub = 0;
    ub_list = no_ub_list = nullptr;
    num_fixed_zero = 0;
    fixed_zero_list = nullptr;
    is_fixed_zero = nullptr;
}

// Frees from the inside out, since the inner pointers are reachable only through the outer arrays.
// Two backups with num_saved 3 give six value arrays, two pointer arrays and finally backup_lnk
// itself.
void Quorvex::free_backup_lnk() {
    for (int i = 0; i < num_backup_lnk; ++i) {
        LinkRowBackup& b = backup_lnk[i];
        for (int j = 0; j < b.num_saved; ++j) delete[] b.saved_values[j];
        delete[] b.saved_values;
    }
    release(backup_lnk);
    // With the count back at zero, a repeated call skips the loop and does not read the freed
    // array.
    num_backup_lnk = cap_backup_lnk = 0;
}

// Drops the solver's work storage but keeps x, y, z, w and the problem data, so the iterate can
// still be read afterwards.
void Quorvex::min_free_memory() {
    splitting_schur.reset();
    release(s);
    release(rb);
    release(rc);
    release(rxz);
    release(rsw);
    release(dxdz);
    release(dsdw);
    release(dx);
    release(dz);
    release(dw);
    release(dy);
    release(grad);
    release(hess);
    release(Ax);
    release(Aty);
    release(r);
    release(rhsdy);
    release(rhspcg);
    release(col_work1);
    release(col_work2);
    release(row_work1);
    release(row_work2);
    release(Theta);
    destroy(A);
    destroy(D);
    destroy(Theta0);
    release(pcg_r);
    release(pcg_z);
    release(pcg_p);
    release(ritz_alpha);
    release(ritz_beta);
}

// Apart from the backup counts, sizes and options keep their values; reusing the object therefore
// takes initialize() after this call.
void Quorvex::free_memory() {
    // 1. blocks read from a file belong to the object
    if (ownsBlocks) {
        release(N);
        release(L);
    }
    // 2. work matrices
    destroy(A);
    destroy(D);
    destroy(Theta0);
    // 3. bounds, sides and costs
    release(l);
    release(u);
    release(lhs);
    release(rhs);
    release(c);
    release(q);
    // 4. standard-form record
    if (!keepStdForm) delete stdForm;
    // Cleared in both cases. With keepStdForm set the record stays allocated, and whoever holds
    // another pointer to it must delete it.
    stdForm = nullptr;
    // 5. names and original sizes
    release(blockNames);
    release(varNames);
    release(consNames);
    release(origBlockVars);
    release(origBlockCons);
    // 6. linking set, free-variable and bound lists
    release(active_lnk);
    release(active_lnk_list);
    release(inactive_lnk_list);
    free_backup_lnk();
    release(is_free);
    release(free_list);
    release(not_free_list);
    release(free_reg_list);
    release(split_plus);
    release(split_minus);
    release(ub_list);
    release(no_ub_list);
    release(fixed_zero_list);
    release(is_fixed_zero);
    // 7. offsets and every solver vector
    release(varOffset);
    release(consOffset);
    // Passes A, D and Theta0 to destroy a second time, so destroy must accept a matrix pointer it
    // has already handled.
    min_free_memory();
    release(x);
    release(y);
    release(z);
    release(w);
}

// Repeats the values of initialize() except for init_pcgtol, so a changed default must be edited
// in both places. Options not listed, such as threads, freevars and zero_pivots, keep what the
// user set.
void Quorvex::set_defaults_minimize() {
    m_pw_prec = 1;
    inf = 1e128;
    output_freq = 1;
    output = SCREEN;
    maxiter = 200;
    sigma = 0.1;
    rho = 0.995;
    optim_gap = optim_pfeas = optim_dfeas = 1e-6;
    min_pcgtol = 1e-8;
    red_pcgtol = 0.95;
    type_start_point = SIMPLE;
    type_reg = NO_REG;
    type_comp_dy = CHOL_PWRS_PCG;
    // Reads typeobj, so the objective type must be set before this call: LINEAR gives 0.01,
    // QUADRATIC or NONLINEAR the tighter 0.001.
    init_pcgtol = (typeobj == LINEAR) ? 0.01 : 0.001;
    type_direction = AUTOMATIC;
    deactivateLnk = true;
    factor_reg = 1e-6;
    it_Theta0PWRS = 3;
    threshold_angle = 0.098175;
    threshold_specrad = 0.95;
    scale_data = true;
    fit_start = true;
}
