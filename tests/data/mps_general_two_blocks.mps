NAME general example
ROWS
 N obj
 E B1:r1
 G B1:r2
 L B2:r1
 N B2:free
 E B2:r3
 L link1
 G link2
 E link3
COLUMNS
 B1:x1 obj 1 B1:r1 1
 B1:x1 B1:r2 2 link1 1
 B1:x2 B1:r1 3 link2 -1
 Constant obj 7.5
 B2:y1 obj -2 B2:r1 4
 B2:y1 B2:free 1
 B2:y2 B2:r3 1 link1 2
 B2:y2 link3 1 obj 0.5
 B2:y3 obj 0
 s3 link3 1
 s1 obj 3 link1 1
 s2 link2 1
RHS
 RHS1 B1:r1 4 B1:r2 1
 RHS1 B2:r1 10 B2:r3 -3
 RHS1 link1 5 link2 -1
 RHS1 link3 2
RANGES
 RHS1 B1:r2 -2 B2:r1 4
 RHS1 B2:r3 -1
 RHS1 link3 2
BOUNDS
 UP BND B1:x1 10
 LO BND B1:x1 2
 MI BND B1:x2
 UP BND B1:x2 3
 FR BND B2:y1
 FX BND B2:y2 1.5
 PL BND B2:y3
 UP BND s1 8
 LO BND s2 -1
 FX BND Constant 1
QUADOBJ
 B1:x1 B1:x1 2
 s3 s3 0.5
 B2:y1 B2:y1 0
 B2:y1 B2:y1 4
ENDATA
