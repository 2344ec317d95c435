NAME t
ROWS
 N obj
 E B1:r1
 L link1
COLUMNS
 B1:x obj 1 B1:r1 1
 B1:x link1 1
 s1 link1 1
RHS
 rhs B1:r1 1 link1 2
BOUNDS
 UP BND B9:x 1
ENDATA
