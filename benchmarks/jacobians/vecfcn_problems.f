C     MINPACK's fourteen test systems of equations (VECFCN, its hand-coded
C     Jacobian VECJAC and starting points INITPT, from the test driver
C     of HYBRJ1) behind the interface of the Jacobian driver. Jacobians
C     are dense: FJAC(i, j) = derivative of FVEC(i) by X(j).
      SUBROUTINE PINFO(NPROB, N, M, NAME, CRS)
      INTEGER NPROB, N, M
      CHARACTER*(*) NAME
      LOGICAL CRS
      M = N
      CRS = .FALSE.
      WRITE (NAME, '(A, I2.2)') 'vecfcn-', NPROB
      RETURN
      END

      SUBROUTINE PINIT(NPROB, N, X)
      INTEGER NPROB, N
      DOUBLE PRECISION X(N)
      CALL INITPT(N, X, NPROB, 1.0D0)
      RETURN
      END

      SUBROUTINE PFUN(NPROB, N, M, X, F)
      INTEGER NPROB, N, M
      DOUBLE PRECISION X(N), F(M)
      CALL VECFCN(N, X, F, NPROB)
      RETURN
      END

      SUBROUTINE PPATT(NPROB, N, M, ROWPTR, COLIND)
      INTEGER NPROB, N, M, ROWPTR(M + 1), COLIND(*)
      RETURN
      END

      SUBROUTINE PHAND(NPROB, N, M, X, FJAC, LDFJAC, VALUES)
      INTEGER NPROB, N, M, LDFJAC
      DOUBLE PRECISION X(N), FJAC(LDFJAC, N), VALUES(*)
      CALL VECJAC(N, X, FJAC, LDFJAC, NPROB)
      RETURN
      END

      SUBROUTINE PDENSE(NPROB, NP, N, M, X, GX, LDG, F, GF)
      INTEGER NPROB, NP, N, M, LDG
      DOUBLE PRECISION X(N), GX(LDG, N), F(M), GF(LDG, M)
      CALL G_VECFCN(NP, N, X, GX, LDG, F, GF, LDG, NPROB)
      RETURN
      END

      SUBROUTINE PSPARS(NPROB, N, M, X, SX, F, SF)
      INTEGER NPROB, N, M, SX(N), SF(M)
      DOUBLE PRECISION X(N), F(M)
      CALL S_VECFCN(N, X, SX, F, SF, NPROB)
      RETURN
      END
