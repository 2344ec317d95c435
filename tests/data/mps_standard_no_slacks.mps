NAME standard
ROWS
 N cost
 E blk2:a
 E blk1:a
 E blk2:b
 E lnk
COLUMNS
 blk1:x cost 2 blk1:a 1
 blk1:x lnk 1
 blk2:y blk2:b 5 blk2:a -1
 blk2:z cost 1 blk2:a 3
 blk2:z lnk 4 blk2:a 1
RHS
 rhs blk1:a 1 blk2:a 2
 rhs lnk 3
BOUNDS
 UP BOUND blk1:x 4
 FX BOUND blk2:y 0
 LO BOUND blk2:z 0
ENDATA trailing tokens are ignored
and so is everything after it
