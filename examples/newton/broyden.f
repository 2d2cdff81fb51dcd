C     Residual of the Broyden tridiagonal system, a classic test problem
C     for Newton solvers: f(i) = (3 - 2 x(i)) x(i) - x(i-1) - 2 x(i+1) + 1.
      SUBROUTINE BROYDN(N, X, F)
      INTEGER N, I
      DOUBLE PRECISION X(N), F(N), XM, XP
      DO 10 I = 1, N
         XM = 0.0D0
         XP = 0.0D0
         IF (I .GT. 1) XM = X(I-1)
         IF (I .LT. N) XP = X(I+1)
         F(I) = (3.0D0 - 2.0D0*X(I))*X(I) - XM - 2.0D0*XP + 1.0D0
   10 CONTINUE
      RETURN
      END
