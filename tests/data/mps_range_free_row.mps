NAME t
ROWS
 N obj
 E B1:r1
 N B1:f
 L link1
COLUMNS
 B1:x obj 1 B1:r1 1
 B1:x link1 1
 s1 link1 1
RHS
 rhs B1:r1 1 link1 2
RANGES
 rhs B1:f 1
ENDATA
