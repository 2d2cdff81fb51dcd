C     Prints the Jacobian of the Broyden residual at the starting point
C     of the Newton solver, as the derivative code that korvex wrote
C     (G_BROYDN in generated/g_broyden.f) computes it, beside forward
C     differences of BROYDN.
      PROGRAM JACOB
      INTEGER N, PMAX
      PARAMETER (N = 10, PMAX = 10)
      DOUBLE PRECISION X(N), F(N), GX(PMAX, N), GF(PMAX, N)
      DOUBLE PRECISION XH(N), FH(N), H, FD
      INTEGER I, J
C     Seed: direction J is the unit vector of X(J). The gradients of the
C     dependent F are read by the derivative code too: start them at 0.
      DO 20 I = 1, N
         X(I) = -1.0D0
         DO 10 J = 1, PMAX
            GX(J, I) = 0.0D0
            GF(J, I) = 0.0D0
   10    CONTINUE
         GX(I, I) = 1.0D0
   20 CONTINUE
      CALL G_BROYDN(N, N, X, GX, PMAX, F, GF, PMAX)
C     Report the points where an intrinsic had no derivative (none here).
      CALL EHRPT
C     GF(J, I) is the derivative of F(I) with respect to X(J).
      H = 1.0D-7
      WRITE (*, 100)
      DO 50 J = 1, N
         DO 30 I = 1, N
            XH(I) = X(I)
   30    CONTINUE
         XH(J) = XH(J) + H
         CALL BROYDN(N, XH, FH)
         DO 40 I = 1, N
            FD = (FH(I) - F(I)) / H
            IF (GF(J, I) .NE. 0.0D0 .OR. ABS(FD) .GT. 1.0D-6)
     *         WRITE (*, 110) I, J, GF(J, I), FD
   40    CONTINUE
   50 CONTINUE
  100 FORMAT ('    i    j   dF(i)/dX(j) korvex   forward difference')
  110 FORMAT (2I5, 2F20.10)
      END
