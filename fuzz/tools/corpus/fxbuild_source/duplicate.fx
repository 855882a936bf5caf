float4 a;
float4 a;
