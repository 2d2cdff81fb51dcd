C     Evaluates the Broyden tridiagonal residual at the standard
C     starting point and prints its norm.
      PROGRAM NEWTON
      INTEGER N
      PARAMETER (N = 10)
      DOUBLE PRECISION X(N), F(N), S
      INTEGER I
      DO 10 I = 1, N
         X(I) = -1.0D0
   10 CONTINUE
      CALL BROYDN(N, X, F)
      S = 0.0D0
      DO 20 I = 1, N
         S = S + F(I)**2
   20 CONTINUE
      WRITE (*, *) 'residual norm ', SQRT(S)
      END
