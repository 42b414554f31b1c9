PARAMETERS X, Y
* compute
STORE 0 TO Z
X = Y + 2
Z = X * 2

* result
RETURN Y
CLOSE ALL
