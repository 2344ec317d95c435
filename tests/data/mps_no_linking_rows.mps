NAME nolink
ROWS
 N obj
 G B:r1
 L B:r2
COLUMNS
 B:x obj 1 B:r1 1
 B:x B:r2 2
 B:y B:r2 1
RHS
 rhs B:r1 1 B:r2 6
ENDATA