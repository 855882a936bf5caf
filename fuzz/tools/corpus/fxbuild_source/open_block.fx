glsl vertex VS {
 void main() { }
