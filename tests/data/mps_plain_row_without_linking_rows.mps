NAME t
ROWS
 N obj
 E B1:r1
COLUMNS
 B1:x obj 1 other 1
RHS
 rhs B1:r1 1
ENDATA
