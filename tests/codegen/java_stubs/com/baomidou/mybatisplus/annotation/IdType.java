package com.baomidou.mybatisplus.annotation;

public enum IdType { AUTO, INPUT, ASSIGN_ID }
