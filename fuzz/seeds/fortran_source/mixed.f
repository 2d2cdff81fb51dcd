      PROGRAM P
      INTEGER I
      CHARACTER*4 S
      REAL A(3), X
      COMMON /C/ A
      EQUIVALENCE (A(1), X)
      DATA S /'abcd'/
      DO 10, I = 1, 3
        IF (A(I) .GT. 0.0 .AND. I .NE. 2) A(I) = SQRT(A(I))
   10 CONTINUE
      DO WHILE (X .LT. 1.0E1)
         X = X * 2.0D0
      END DO
      WRITE (*, 100) S, X
  100 FORMAT (A4, F8.2)
      END
