// Quorvex: one block-angular problem, its solver options, the state of its
// interior-point solve and the solution.
//
// The problem has k diagonal blocks N_b x_b = b_b tied by linking rows
// sum_b L_b x_b + s = b_0 (one slack per linking row). Variables are
// numbered block after block and end with the linking slacks; constraints
// block after block and end with the linking rows. The object owns its
// vectors, names, standard-form record and work storage; the block and
// linking matrices belong to whoever created them unless ownsBlocks is set.
#ifndef QUORVEX_QUORVEX_H
#define QUORVEX_QUORVEX_H

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ExceptionQuorvex.h"
#include "MatrixQuorvex.h"
#include "StdForm.h"
#include "PcgCallbacks.h"  // conjugate-gradient callbacks PCG_Hv_function, PCG_Hz_eq_r_function

struct SplittingSchur;  // factor of the linking rows of a SPLITTING link

class Quorvex {
public:
    enum TYPE_PROBLEM : int { LINEAR = 0, QUADRATIC = 1, NONLINEAR = 2 };
    enum TYPE_COMP_DY : int {
        CHOL_PWRS_PCG = 0,
        FULL_CHOL = 1,
        HYBRID_PCG = 2,
        CHOL_THETA0_PCG = 3,
        PWRS_THETA0_PCG = 4,
        THETA0_PWRS_PCG = 5,
        AUT_PWRSTHETA0_PCG = 6,
        DYN_PWRSTHETA0_PCG = 7
    };
    enum TYPE_DIRECTION : int { NEWTON = 0, SECOND_ORDER = 1, AUTOMATIC = 2 };
    enum TYPE_REG : int { NO_REG = 0, QUAD_REG = 1, PROX_REG = 2 };
    enum TYPE_START_POINT : int { SIMPLE = 0, QUAD_EQCONS_PROB = 1 };
    enum TYPE_FREEVARS : int { SPLIT = 0, REGULARIZE = 1 };
    enum TYPE_OUTPUT : int { NONE = 0, SCREEN = 1, FILE = 2, BOTH = 3 };
    enum TYPE_COMP_ANGLE : int { LINEARCOMB = 0, AVERAGE = 1 };

    // A saved linking row of a deactivated linking constraint.
    struct LinkRowBackup {
        int row;                // the linking constraint
        double saved_rhs;       // its right-hand side
        int num_saved;          // entries of saved_values (one per linking matrix)
        double** saved_values;  // values of the row in each matrix, stored order
    };

    // ---------------- problem side ----------------
    int numBlocks;
    int numBlockCons;
    int numBlockVars;
    int numCons;
    int numVars;
    int numLinkCons;
    int* varOffset;    // [k+1]
    int* consOffset;   // [k+1]
    double* c;         // [numVars]; null for NONLINEAR
    double* q;         // [numVars]; QUADRATIC only
    double* l;         // [numVars]; general form only
    double* u;         // [numVars]
    double* lhs;       // [numCons]; general form only
    double* rhs;       // [numCons]
    bool sameN;
    bool sameL;
    MatrixQuorvex* N;
    MatrixQuorvex* L;
    MatrixQuorvex* A;       // solver work: full constraint matrix
    MatrixQuorvex* D;       // solver work: linking normal block
    MatrixQuorvex* Theta0;  // solver work: DIAGONAL Theta0 preconditioner
    fobj_function fobj;
    void* userData;
    double primal_obj;
    double dual_obj;
    double* grad;      // [numVars]; NONLINEAR only
    double* hess;      // [numVars]; NONLINEAR only
    bool instdForm;
    std::string* blockNames;
    std::string* varNames;
    std::string* consNames;
    TYPE_PROBLEM typeobj;
    StdForm* stdForm;
    double constantFObj;
    int* origBlockVars;
    int* origBlockCons;
    CHOL_SOLVER chol_solver;
    bool initialized;
    bool keepStdForm;
    bool ownsBlocks;

    // free variables (built by the conversion to the standard form)
    int num_free;
    int num_not_free;
    int num_free_reg;
    bool* is_free;
    int* free_list;
    int* not_free_list;
    int* free_reg_list;
    int num_split;
    int* split_plus;
    int* split_minus;

    // ---------------- options ----------------
    double inf;
    double optim_gap;
    double optim_pfeas;
    double optim_dfeas;
    int maxiter;
    int output_freq;
    TYPE_OUTPUT output;
    double init_pcgtol;
    double min_pcgtol;
    double red_pcgtol;
    int m_pw_prec;
    bool show_specrad;
    bool show_princ_angles;
    double gap_changeChol;
    int zero_pivots;
    bool show_zero_pivots;
    bool stop_if_PCG_fails;
    // a conjugate-gradient method starts with the dense Schur complement of
    // the linking rows when that is estimated cheaper (false: the
    // conjugate gradient first, whatever it costs)
    bool dense_schur_at_start = true;
    // most active linking rows of a dense Schur complement moved to by
    // choice (cheaper than the conjugate gradient, or a stall); a failed
    // conjugate gradient or gap_changeChol moves to it above this too
    int dense_schur_max_rows = 16384;
    // such a start may factor the whole normal matrix instead when that
    // factor is sparse and holds at most this many entries (0: never)
    double whole_factor_max_entries = 2.0e5;
    // set by a solve that started with the whole factor, cleared at every
    // start
    bool whole_factor_at_start = false;
    int it_Theta0PWRS;
    TYPE_COMP_ANGLE type_comp_angle;
    TYPE_COMP_DY type_comp_dy;
    TYPE_DIRECTION type_direction;
    TYPE_START_POINT type_start_point;
    TYPE_REG type_reg;
    double factor_reg;
    double rho;
    double sigma;
    double threshold_angle;
    double threshold_specrad;
    bool deactivateLnk;
    TYPE_FREEVARS freevars;
    int threads;
    // Equilibrates the rows and columns and scales the sides, bounds and
    // costs before the iteration (every result is reported unscaled; the
    // stopping test then also bounds the largest row residual); false
    // solves the data as given.
    bool scale_data;
    // With type_start_point SIMPLE: a start that fits the scale of the
    // data; false: x = min(100, u/2) and z, w from 100.
    bool fit_start;

    // ---------------- solver side ----------------
    // iterate, residuals and directions
    double *x, *y, *z, *w, *s;
    double *rb, *rc, *rxz, *rsw, *dxdz, *dsdw;
    double *dx, *dz, *dw, *dy;
    double* Theta;
    // normal-equation work
    double *Ax, *Aty, *r, *rhsdy, *rhspcg;
    double *col_work1, *col_work2, *row_work1, *row_work2;
    double *pcg_r, *pcg_z, *pcg_p;
    double *ritz_alpha, *ritz_beta;
    // scalars
    double epsmach;
    double pcg_tol;
    int CGit;
    int CGit_total;
    int IPit;
    double specrad;
    bool compute_ritz;
    int zero_pivots_found;
    bool announce_fullchol;
    bool pcg_failed;
    int num_prec_switches;
    TYPE_COMP_DY current_comp_dy;
    TYPE_DIRECTION current_direction;
    double normb, normc;
    double p_infeas, d_infeas;
    double alphaP, alphaD;
    double gap;
    double mu, mu0;
    double psi;
    double qreg;
    double princ_cos, princ_angle;
    bool blocks_factorized;
    int threads_used;
    double wall_time;
    // largest row residual, each relative to 1 + |b_i| of its row, on the
    // scaled rows and on the rows as given (see scale_data)
    double p_infeas_max = 0.0;
    // on scaled data, the largest of the terms whose sum is the gap of a
    // linear or quadratic problem (x'z + s'w, |rc'x|, |rb'y|), on the
    // objective as given and relative to 1 + |P| as the gap is
    double gap_terms = 0.0;
    // scaling in force (QuorvexminimizeScaling): x = col_scale x', rows
    // multiplied by row_scale, costs by obj_scale
    bool data_scaled = false;
    double obj_scale = 1.0;
    std::vector<double> row_scale, col_scale, scale_work;
    std::vector<char> u_scaled;    // per column: a finite bound, scaled
    std::vector<double> row_activity;  // work of the row measure (scaled data)
    // largest dual residual of a column, relative to 1 + the size of the
    // terms of its reduced cost, on the problem as given (scaled data)
    double d_infeas_max = 0.0;
    std::vector<double> col_activity;  // work of the column measure
    std::vector<char> split_part;  // per column: a part of a split free variable
    // norms of b and c of the problem before the scaling
    double normb_user = 0.0, normc_user = 0.0;
    // norm of the iterate at the start, and iterations in a row with a gap
    // grown far beyond its best, for the divergence test
    double start_norm = 0.0;
    int gap_growth_its = 0;
    // best infeasibility (larger of primal and dual) and gap of this solve
    double best_infeas = 0.0, best_gap = 0.0;
    // restart on a stall (scaled data): whether this solve may end early to
    // restart with the other method, the best measure of the stopping test
    // that halved its predecessor and the iteration that reached it
    bool restart_allowed = false;
    double stall_ref = 0.0;
    int stall_ref_it = 0;
    // the least stopping measure of this solve, and whether the other
    // method fits for a restart (scaled data, restart allowed)
    double best_stop = 0.0;
    bool restart_fits = false;
    // polishing (scaled data): an optimal point with a row off its side by
    // more than optim_pfeas of 1 + |b_i| is kept here while the iteration
    // goes on; the iteration at which it was kept (-1: none)
    int polish_from = -1, polish_seen = -1;  // and the iteration last judged
    double polish_best = 0.0;  // min_row_side_measure of the kept point
    std::vector<double> polish_x, polish_y, polish_z, polish_w;
    // the iteration, mu and active linking rows of the last direction's
    // factor (the primal correction of rows solves with it), and the point
    // before a correction
    int factor_it = -1, factor_active = -1;
    double factor_mu = 0.0;
    std::vector<double> correct_x;
    bool min_last_factor_direct() const;
    bool min_solve_with_last_factor(double* dy_out, const double* rhs_in);
    bool min_correct_rows();
    // per row, the size of its side on the problem as given: the smaller of
    // |b_i| and the side before the standard form's shifts (scaled data)
    std::vector<double> row_side;
    void min_row_sides();
    // gap, primal infeasibility and mu after the last steps, newest first
    static constexpr int PROGRESS_HISTORY = 4;
    int num_history = 0;
    double hist_gap[PROGRESS_HISTORY] = {}, hist_pinf[PROGRESS_HISTORY] = {},
           hist_mu[PROGRESS_HISTORY] = {};
    // linking-constraint set
    int num_active_lnk, num_inactive_lnk, num_inactive_lnk_ub;
    bool* active_lnk;
    int* active_lnk_list;
    int* inactive_lnk_list;
    int num_backup_lnk;
    int cap_backup_lnk;
    LinkRowBackup* backup_lnk;
    // per linking row: restored after a deactivation, never deactivated again
    std::vector<char> lnk_restored;
    // per entry of free_reg_list: the least scaling of that free variable,
    // FREE_REG_THETA reduced for a column of large entries (min_preprocess)
    std::vector<double> free_reg_theta_floor;
    static constexpr double FREE_REG_THETA = 1e8;
    // bound lists
    int num_ub;
    int* ub_list;
    // variables whose box has width zero (upper bound exactly 0 at the
    // start): held at x = 0 with dx = 0, their z - w absorbing the dual
    // residual, outside the complementarity and the step lengths
    int num_fixed_zero;
    int* fixed_zero_list;
    bool* is_fixed_zero;
    int num_no_ub;
    int* no_ub_list;

    // ---------------- lifecycle ----------------
    Quorvex();
    // Standard form: builds the object and creates the problem.
    Quorvex(TYPE_PROBLEM typeobj, double*& c, double*& q, fobj_function fobj, void* userData,
            double*& u, double*& rhs, int numBlocks, bool sameN, MatrixQuorvex* N, bool sameL,
            MatrixQuorvex* L);
    // General form.
    Quorvex(TYPE_PROBLEM typeobj, double*& c, double*& q, fobj_function fobj, void* userData,
            double*& l, double*& u, double*& lhs, double*& rhs, int numBlocks, bool sameN,
            MatrixQuorvex* N, bool sameL, MatrixQuorvex* L);
    ~Quorvex();
    Quorvex(const Quorvex&) = delete;
    Quorvex& operator=(const Quorvex&) = delete;

    void initialize();
    void free_memory();

    // ---------------- creation and validation ----------------
    void create_problem(TYPE_PROBLEM typeobj, double*& c, double*& q, fobj_function fobj,
                        void* userData, double*& u, double*& rhs, int numBlocks, bool sameN,
                        MatrixQuorvex* N, bool sameL, MatrixQuorvex* L);
    void create_problem(TYPE_PROBLEM typeobj, double*& c, double*& q, fobj_function fobj,
                        void* userData, double*& l, double*& u, double*& lhs, double*& rhs,
                        int numBlocks, bool sameN, MatrixQuorvex* N, bool sameL,
                        MatrixQuorvex* L);
    void check_input_problem_and_compute_dimensions();
    void check_sameN();
    // Checks the data a solve reads: every index of every block and linking
    // matrix within its matrix (row 12, column 11), no NaN or infinite
    // matrix value, cost or side where a finite one is needed (53), no empty
    // box (l > u, a lower bound at infinity, a negative upper bound in the
    // standard form: 54) and no empty row (lhs > rhs, lhs at infinity: 59).
    // An upper bound at or above inf means no bound; in the general form it
    // is set to inf.
    void check_problem_data();
    // Refuses solver options that select nothing the solver has: a starting
    // point (50), direction or regularization (51) or dy method (52) outside
    // its enumeration, and an infinity value that is not positive (53); with
    // code 51 also every other option outside its range (type_comp_angle,
    // freevars and output outside their enumerations, m_pw_prec outside 0 ..
    // MAX_PW_PREC_TERMS, a negative output_freq or zero_pivots, NaN or
    // negative tolerances and factor_reg, init_pcgtol below 0 other than -1,
    // red_pcgtol outside [0, 1], rho outside (0, 1), sigma NaN or negative,
    // NaN thresholds). The detail of the message names the option and its value.
    void check_options();
    // Most terms of the power-series preconditioner (m_pw_prec).
    static constexpr int MAX_PW_PREC_TERMS = 100;
    // Refuses an object that holds no problem (never created, or released):
    // code 15 without blocks, else 16.
    void check_holds_problem();
    // The checks run first by minimize: a problem is there, options, data.
    void min_check_input();
    // Texts naming variable j or constraint i in error details: the index,
    // the block and local position (or the linking row) and, while no
    // conversion has renumbered the problem, its full name when names exist.
    std::string variable_label(int j) const;
    std::string constraint_label(int i) const;

    // ---------------- names and standard form ----------------
    // Name arrays follow the numbering before any conversion. A null argument
    // leaves that array unchanged; copy false takes over the given array
    // (allocated with new[]), copy true copies it (on an allocation failure
    // the whole content of the object is released and nothing is raised).
    void set_names(std::string* blocks, std::string* vars, std::string* cons, bool copy);
    void get_names(const std::string*& blocks, const std::string*& vars,
                   const std::string*& cons) const;
    // Creates every absent name array with the default names.
    void create_names();
    // New arrays of "block:name" full names (linking items keep plain names);
    // the caller owns them.
    std::string* get_full_var_names();
    std::string* get_full_cons_names();
    // Converts a general-form problem to the standard form in place and
    // records the change in stdForm; nothing when instdForm is set.
    void convert_to_standard();

    // ---------------- MPS writers ----------------
    // The file is named by the first token of name + ".mps" (the whole name
    // goes into the file); code 23 when it cannot be created. Every block
    // and linking matrix (a SPLITTING link excepted) is left in its packed
    // column-wise general form; storage types do not change.
    // Entry: code 22 for a NONLINEAR objective; a standard-form problem goes
    // to convert_to_std_and_write_mps, any other to the general writer.
    void write_mps(const char* name);
    // General writer over the given data (the object's numbering): row types
    // and ranges from lhs/rhs, bounds from l/u. A null name array is replaced
    // by default names for this call only. Reads inf from the object.
    void write_mps(const char* name, TYPE_PROBLEM typeobj, double* c, double* q, double* l,
                   double* u, double* lhs, double* rhs, int numBlocks, bool sameN,
                   MatrixQuorvex* N, bool sameL, MatrixQuorvex* L, std::string* blockNames,
                   std::string* varNames, std::string* consNames, double constantFObj);
    // Standard-form writer: code 22 for NONLINEAR; converts a general-form
    // problem to the standard form and creates absent names (both kept),
    // then writes E rows, their right-hand sides and bounds in [0, u] or free.
    void convert_to_std_and_write_mps(const char* name);

    // ---------------- native, MATLAB and dump formats ----------------
    // Writes the problem to the native file named by the first token of
    // name + ".dat" (the whole name goes into the file); code 22 for a
    // NONLINEAR objective, 23 when the file cannot be created or not be
    // written in full (the partial file is removed).
    void write_Quorvex_format(const char* name);
    // Replaces the problem by the one in the native file at path (no suffix
    // added): code 24 when it cannot be opened, 25 with the line for a
    // malformed file or a declared count that the file cannot hold; the
    // matrices read belong to the object.
    void read_Quorvex_format(const char* path);
    // Writes the problem as a MATLAB script named by the first token of
    // name + ".m"; code 23 when the file cannot be created or not be written
    // in full (the partial file is removed).
    void write_matlab_format(const char* name);
    // Writes a labelled text dump to the file named exactly name; code 23
    // when it cannot be created or not be written in full (as above).
    void write_problem(const char* name);

    // ---------------- MPS reader ----------------
    // Replaces the problem held by the object with the one in an MPS file of
    // the block-structured dialect (blocks taken from the "block:item" names);
    // the object owns the matrices it builds. Errors name the file and the
    // input line (no line when the file cannot be opened).
    void read_mps(const char* filename);

    // ---------------- solver ----------------
    void set_defaults_minimize();
    void min_free_memory();

    // ---------------- main loop ----------------
    // Solves the problem; returns 0 converged (gap <= optim_gap, relative
    // primal infeasibility <= optim_pfeas, relative dual infeasibility <=
    // optim_dfeas), -1 iteration limit, -2 zero-pivot limit, -3 failed
    // conjugate gradient with stop_if_PCG_fails set, -4 non-finite iterate
    // (NaN or infinity in a measure of the new point), -5 diverging iterate
    // (infeasibility and gap grown by 1e8 over their best values: the
    // problem is infeasible or unbounded; with scale_data also a column
    // with a cost that nothing limits, a primal ray of descent, a gap grown
    // so for 5 iterations in a row, or an entry grown by 1e30).
    int minimize();
    enum MINIMIZE_STATUS : int { STATUS_NOT_FINITE = -4, STATUS_DIVERGED = -5 };
    // One solve from the starting point (minimize runs one, or two when the
    // first stalls on scaled data); STATUS_STALLED is internal: such a solve
    // ended early to restart.
    static constexpr int STATUS_STALLED = -100;
    int min_solve_once();
    double min_stop_measure() const;
    bool min_no_progress(double measure);
    double min_row_side_measure() const;
    bool min_accept_optimal();
    void min_restore_polished();
    bool min_restart_fits() const;
    // Scaling of the data (QuorvexminimizeScaling.cpp): min_scale_data
    // scales it after min_preprocess (with the free-variable floors);
    // min_unscale_data restores it and maps the iterate and the objectives
    // back.
    void min_scale_data();
    void min_unscale_data();
    // the least scalings of the regularized free variables, from the columns
    void min_free_reg_floors();
    void min_eval_objective();
    // on scaled data, halves the primal step of a nonlinear objective while
    // the objective outruns its second-order model along dx
    void min_limit_nonlinear_step();
    std::vector<double> nonlinear_trial;  // its trial point, gradient, Hessian
    // on scaled data, moves the fitted start of a nonlinear objective's
    // columns towards their lower bound where it lies far up a steep wall
    void min_pull_in_nonlinear_start();
    double min_user_objective(double v) const { return v / obj_scale; }
    // on scaled data, a nonlinear objective's dual residuals taken up by
    // the multipliers of bounds at which their products stay tiny, when
    // that makes the point optimal (the point is kept as it was otherwise)
    bool min_absorb_bound_residuals();
    static constexpr double ABSORB_SHARE = 0.1;  // of the gap's target
    std::vector<std::pair<double, int>> absorb_candidates;  // (product growth, column)
    struct AbsorbedColumn {
        int j;
        double z, w;  // its multipliers before
    };
    std::vector<AbsorbedColumn> absorb_saved;
    // A column with a cost that no row or bound limits: the problem is unbounded.
    bool min_unbounded_column();
    void min_list_fixed_zero();
    void min_hold_empty_columns();
    // act_i = sum_j |a_ij x_j| over every row at the current x (the terms
    // whose sum the row's residual compares with its side), or HUGE_VAL
    // for a row with a part of a matrix type other than GENERAL, IDENTITY
    // and DIAGONAL. act holds numCons entries.
    void min_row_activity(double* act);
    // sum_i |a_ij y_i| of every column (HUGE_VAL where a matrix of a
    // special type gives no entries)
    void min_col_activity(double* act);
    // per column: fixed, in a block with more rows than columns that are
    // not fixed and have entries (its rows depend on each other without
    // the fixed columns); such columns keep a tiny Θ (min_compute_Theta)
    void min_mark_fixed_in_deficient_blocks();
    std::vector<char> fixed_weighed;
    double fixed_weight = 0.0;  // that Θ, fixed at the first iteration
    void min_update_qreg();
    bool min_optimal();
    bool min_optimal_point();
    bool min_recheck_inactivelnk(double tol);
    void min_measure_point();

    // ---------------- search directions ----------------
    void min_Newton_direction();
    void min_second_order_predictor_corrector_direction();
    void min_compute_sigma_psi();
    bool min_lags_behind_gap(double residual, double target) const;
    void min_compute_direction();

    // ---------------- deactivation of linking constraints ----------------
    void min_update_inactivelnk();
    void min_backup_inactive(int row);
    void min_restore_inactive(int row);
    int min_restore_violated_lnk(double tol);
    void min_size_restored_flags();

    // ---------------- block factorizations and full Cholesky ----------------
    void min_factorize_blocks(int nb);  // N_b Theta_b N_b' for blocks 0 .. nb-1
    void min_solve_NThetaNt(double* v);
    void min_compute_dy_fullchol(double* dy, double* rhs, bool reuse);

    // ---------------- block Cholesky + conjugate gradient ----------------
    void min_compute_dy_cholpcg(double* dy, double* rhs, bool reuse);
    double min_pcg_residual_target() const;
    // Residual bound of the Schur system: PCG_FORCING (1 + ||b||)
    // max(p_infeas, PCG_GAP_SHARE gap); restarts on the true residual and
    // the iterations per active linking row they may add beyond the limit.
    static constexpr double PCG_FORCING = 0.1;
    static constexpr double PCG_GAP_SHARE = 0.01;
    static constexpr int PCG_RESTARTS = 4;
    static constexpr int PCG_EXTRA_ITS = 3;
    int min_PCG_Hv(int n, double* v, double* Sv);
    void min_analyze_D();
    void min_compute_D();

    // ---------------- preconditioners ----------------
    int min_PCG_Hz_eq_r(int n, double* z, double* r);
    void min_compute_Theta0();
    int min_PCG_Theta0z_eq_r(int n, double* z, double* r);
    TYPE_COMP_DY switch_preconditioners();

    // ---------------- diagnostics (for debugging; nothing calls them) ----------------
    void min_check_Newton_direction_is_correct();
    void min_check_predictor_direction_is_correct();
    void min_check_predictor_corrector_direction_is_correct();
    void min_debug_write_variables();
    void min_debug_variables_of_inactivelnk();
    void min_debug_variables_without_ub();

    // ---------------- iteration log ----------------
    void min_write_problem_information();
    void min_write_current_point_info();
    void min_write_fullchol_banner();
    // "switching to full CHOL:" (or to the dense Schur complement) and the
    // rule that fired: " gap < gap_changeChol" (stall 0) or the stall rule
    void min_write_switch_message(bool dense_schur, int stall) const;
    // 0, or why the inexact directions stopped making progress (min_stalled)
    enum STALL_REASON : int { NOT_STALLED = 0, STALL_GAP_RISES = 1, STALL_INFEASIBLE = 2 };

    // ---------------- solver steps ----------------
    // Tolerances of the first conjugate-gradient solve when init_pcgtol is -1.
    static constexpr double PCG_TOL_LIN = 0.01;
    static constexpr double PCG_TOL_QUAD = 0.001;
    // setup
    void min_manage_threads();
    void min_initializations();
    void min_preprocess();
    void min_normb_normc();
    // Mean principal angle between the linking rows and the block row spaces.
    void min_compute_princ_angles(bool init, bool factorized, TYPE_COMP_ANGLE type);
    // starting point, residuals and objectives
    void min_starting_point();
    void min_KKT_residuals();
    void min_compute_mu();
    void min_objective_functions_linquad();
    void min_objective_functions_nonlin();
    void min_relative_gap();
    // slacks, scaling, step lengths, update and repair of the iterate
    void min_compute_s();
    void min_compute_Theta();
    void min_steplengths(double& alphaP, double& alphaD, double* dx, double* dz, double* dw);
    void min_update_newpoint();
    bool min_primal_ray();
    void min_test_newpoint();
    // products with the block-angular matrix A and its coupling block C
    void min_Ax(double* y, const double* x);
    void min_Aty(double* y, const double* x);
    void min_Cv(double* v, double* out);
    void min_Ctv(double* v, double* out);
    // out = Cᵀ B⁻¹ C v over the linking rows (deactivated rows zeroed), with
    // the block factors of the current Θ; rows (the block rows) is scratch.
    void min_schur_coupling(const double* v, double* out, double* rows);
    // Share [first, last) of count items for the calling thread of the
    // enclosing parallel region: contiguous ranges in thread order, thread t
    // of T taking one item more when t < count mod T.
    static void min_static_range(int count, int& first, int& last);

    // ---------------- linking rows of a SPLITTING link ----------------
    // The block-tridiagonal Schur complement of the linking rows, formed
    // and factored directly; it takes the place of the dense one.
    bool min_uses_splitting_schur() const;
    // Whether every block factor is a supernodal one whose solves several
    // threads may run at once, each on its own right-hand sides.
    bool min_block_factors_shareable() const;
    // Whether cg_its conjugate-gradient iterations cost more than a small
    // share of the direct solve.
    bool min_splitting_cheaper_than_cg(int cg_its) const;
    // dy = (A Theta A')^-1 rhs; false (nothing solved) for a reuse without
    // a factor of this iteration.
    bool min_splitting_schur_dy(double* dy, const double* rhs, bool reuse);
    // Whether the last splitting solve eliminated the copies (else it used
    // the block-tridiagonal factor).
    bool min_splitting_eliminated() const;
    std::shared_ptr<SplittingSchur> splitting_schur;

private:
    void free_backup_lnk();
    // ---------------- principal angles ----------------
    // Adds the cosine and the angle between block b's linking vector (its
    // Theta-weighted form in col_work1, its squared Theta-norm nu) and the
    // row space of N_b to princ_cos and princ_angle; a zero vector (nu = 0)
    // has no angle and is skipped. Returns whether the term was measured.
    bool min_add_princ_angle(int b, double nu);
    // direction helpers
    enum DW_FORMULA : int { DW_NEWTON, DW_PREDICTOR, DW_CORRECTOR };
    enum SOLVE_OUTCOME : int { SOLVED, ABORTED, REDIRECTED };
    void min_form_rhsdy();
    void min_solve_normal_equations(bool reuse);
    SOLVE_OUTCOME min_solve_with_fallbacks(bool reuse, const char* suffix, bool newton);
    void min_complete_direction(DW_FORMULA formula);
    // on scaled nonlinear data, dz of a column at its upper bound from its
    // complementarity (dw takes the rest of the dual equation)
    void min_far_multiplier_from_complementarity(DW_FORMULA formula);
    int min_check_progress();
    double divergence_gap() const;
    void min_record_progress();
    void min_reset_progress();
    void min_size_team();
    int min_stalled() const;
    // Whether a move away from the conjugate gradient goes to the dense Schur
    // complement of the linking rows instead of the whole normal matrix.
    bool min_uses_dense_schur() const;
    // A move to the direct solve would factor a dense matrix of many
    // linking rows: the whole normal matrix (no Schur complement serves
    // them) or a dense Schur complement too large to move to by choice.
    bool min_whole_factor_dense() const;
    double min_hessian_term(int j) const;
    int min_complementarity_count() const;
    template <class Rho, class Tau>
    void min_check_direction(const char* title3, const char* title4, Rho rho, Tau tau);
};

// The median of the nonzero finite magnitudes in v (v keeps just those,
// reordered), 1 without any: the scale of the sides and bounds.
double quorvex_median_magnitude(std::vector<double>& v);

// Line source of the native reader: the next line that does not begin with
// '#' (an empty line is data); every line read, comments included, adds 1 to
// lineCount. False at the end of the file or on a stream error.
bool myGetLine(std::ifstream& in, std::string& line, int& lineCount);

// Conjugate-gradient callbacks of the solver; data is the Quorvex object.
int PCG_Hv_wrapper(int n, double* v, double* Sv, void* solver);
int PCG_Hz_eq_r_wrapper(int n, double* z, double* r, PCG_Hv_function Hv, void* solver);
int PCG_Theta0z_eq_r_wrapper(int n, double* z, double* r, PCG_Hv_function Hv, void* solver);

#endif
